#pragma once

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/model/ComError.h"
#include "Orvendal/xaml/Diagnostic.h"
#include "Orvendal/xaml/MetadataText.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace Orvendal::Xaml {

// Runs a read of a file's metadata and turns what it throws (the HRESULT of a failing call, or what the
// model raises for a damaged file) into a diagnostic of that file: nothing leaves the workspace.
template <class Read>
std::optional<Diagnostic> CatchFailure(std::string_view path, std::string_view what, Read read)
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
    return Diagnostic{std::string(path), hr, std::string(what) + ": " + reason};
}

} // namespace Orvendal::Xaml
