#pragma once

#include "Orvendal/Orvendal.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvendal::Hardening {

// Everything the model answers about one file, the on-demand reads included, so that two reads of one
// scope can be compared. A read that throws its HRESULT keeps that HRESULT in place of an answer.
struct PropertySnapshot {
    std::u16string name;
    bool isString = false;
    bool isObject = false;
    bool isInlineCollection = false;
    HRESULT inlineCollectionError = 0;
    friend bool operator==(const PropertySnapshot&, const PropertySnapshot&) = default;
};

struct TypeSnapshot {
    std::optional<std::u16string> fullName, name, ns, contentProperty;
    std::vector<PropertySnapshot> properties;
    std::optional<std::u16string> parent; // the parent's full name
    std::optional<std::u16string> externalName;
    std::optional<mdAssemblyRef> externalAssemblyRef;
    HRESULT externalParentError = 0;
    friend bool operator==(const TypeSnapshot&, const TypeSnapshot&) = default;
};

struct ScopeSnapshot {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> xmlns;
    std::vector<std::pair<std::u16string, mdAssemblyRef>> assemblyRefs;
    std::vector<TypeSnapshot> types;
    friend bool operator==(const ScopeSnapshot&, const ScopeSnapshot&) = default;
};

// A promise of the model that an answer broke. Not derived from the standard exception types the model
// itself throws, so that nobody catches it by accident.
class BrokenPromise : public std::exception {
public:
    explicit BrokenPromise(std::string what) : m_What(std::move(what)) {}
    const char* what() const noexcept override { return m_What.c_str(); }

private:
    std::string m_What;
};

// Reads the whole scope, each on-demand read once, checking on the way what every answer promises about the
// others (a type is found under its full name, a found parent is in the collection and kept, an assembly
// reference comes from the scope's list, ...). Throws BrokenPromise when one does not hold. The promises
// checked hold also when a metadata call fails on the way.
ScopeSnapshot Snapshot(MetaDataScope& scope);

enum class WalkOutcome {
    Read,          // opened and read before and after disposal
    Refused,       // OpenScope threw a failure HRESULT (or ComError)
    DuplicateType, // OpenScope threw the collection's duplicate-key error: two public types of one name
};

// Opens the file, reads everything, disposes the scope (explicitly, or by dropping it) and reads again
// what the caller would still hold: the scope, a type and a property. The outcomes a malformed file may
// legitimately have are returned; anything else escapes (BrokenPromise for a broken promise).
WalkOutcome WalkModel(const MetaData& metaData, const std::filesystem::path& file, bool disposeExplicitly);

} // namespace Orvendal::Hardening
