#pragma once

#include "Orvendal/metadata/IUnknown.h"
#include "Orvendal/model/MetaDataScope.h"
#include "Orvendal/support/Export.h"

#include <concepts>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace Orvendal {

// The entry point: opens the file at a path and returns its fully loaded scope. Stateless.
//
// Failures: a failing metadata call throws its HRESULT (catch (HRESULT hr)); a dispenser that cannot be
// obtained raises ComError.
class ORVENDAL_API MetaData {
public:
    MetaData() = default;
    MetaData(const MetaData&) = default;
    MetaData& operator=(const MetaData&) = default;
    virtual ~MetaData() = default;

    // Null for a null or empty path, without reaching the dispenser.
    std::shared_ptr<MetaDataScope> OpenScope(std::optional<std::u16string_view> FileName) const;
    // A path as the platform's users write it, passed on unchanged (see PathToUtf16); the scope's FileName
    // is its UTF-16 form.
    std::shared_ptr<MetaDataScope> OpenScope(const std::filesystem::path& FileName) const;

    // UTF-16 text converts to both forms above; this takes it as the first. A null pointer is a null path.
    template <class Text>
        requires std::convertible_to<const Text&, std::u16string_view>
    std::shared_ptr<MetaDataScope> OpenScope(const Text& FileName) const
    {
        if constexpr (std::is_pointer_v<Text>)
            if (FileName == nullptr)
                return nullptr;
        return OpenScope(std::optional<std::u16string_view>(std::u16string_view(FileName)));
    }

protected:
    // The one seam of activation: creates the dispenser object and stores its IUnknown, with a reference
    // for the caller, in *ppUnknown. The default asks CoCreateInstance for CLSID_CorMetaDataDispenser. A
    // subclass may hand out another object (a test wraps the real one to count and fail calls); running it,
    // asking it for IMetaDataDispenser and everything after stays here.
    virtual HRESULT CreateDispenserObject(IUnknown** ppUnknown) const;
};

} // namespace Orvendal
