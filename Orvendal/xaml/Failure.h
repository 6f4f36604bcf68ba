#pragma once

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/model/ComError.h"
#include "Orvendal/xaml/Diagnostic.h"
#include "Orvendal/xaml/MetadataText.h"

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace Orvendal::Xaml {

// What a read is of, as its diagnostic names it: a text, and the row token it is about, if any ("type
// definition 0x02000005"). Every row of a file is read under one, so the token's text is made only for
// a failure.
class ReadSubject {
public:
    // Implicit: a plain text names a whole read.
    ReadSubject(const char* text) noexcept : m_Text(text) {}
    ReadSubject(const char* text, std::uint32_t token) noexcept : m_Text(text), m_Token(token) {}

    std::string Text() const
    {
        std::string text(m_Text);
        if (m_Token) {
            text += ' ';
            text += HexText(*m_Token);
        }
        return text;
    }

private:
    std::string_view m_Text;
    std::optional<std::uint32_t> m_Token;
};

// Runs a read of a file's metadata and turns what it throws (the HRESULT of a failing call, or what the
// model raises for a damaged file) into a diagnostic of that file: nothing leaves the workspace.
template <class Read>
std::optional<Diagnostic> CatchFailure(std::string_view path, const ReadSubject& what, Read read)
{
    HRESULT hr = E_FAIL;
    std::string reason;
    try {
        read();
        return std::nullopt;
    } catch (HRESULT failure) {
        hr = failure;
        reason = HexText(static_cast<std::uint32_t>(failure));
    } catch (const ComError& error) {
        hr = error.Error();
        reason = error.what();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        reason = "out of memory";
    } catch (const std::exception& error) {
        hr = CLDB_E_FILE_CORRUPT;
        reason = error.what();
    }
    return Diagnostic{std::string(path), hr, what.Text() + ": " + reason};
}

} // namespace Orvendal::Xaml
