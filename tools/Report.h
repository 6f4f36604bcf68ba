#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvendal::Dump {

// What the tool prints about one file, read out of the model once: every string is UTF-8, so the
// formatters never touch the model and the model is never shared between threads.

struct AssemblyRefReport {
    std::string name;
    std::uint32_t token = 0;
};

struct XmlnsReport {
    std::string xmlNamespace;
    std::string clrNamespace;
};

struct PropertyReport {
    std::string name;
    bool isString = false;
    bool isObject = false;
    bool isInlineCollection = false;
};

struct ExternalParentReport {
    std::optional<std::string> name;
    std::optional<AssemblyRefReport> assemblyRef;
};

// Where a linked base chain ends: only at a type without a base is it the whole chain, and only then is
// the effective content property a definite answer.
enum class ChainEnd : std::uint8_t {
    Root,        // a type without a base
    NotFound,    // a base named by a reference that no opened assembly has (the last entry)
    NotFollowed, // a base that is no public top-level type, such as a generic instantiation
    Loop,        // the next base is a type the chain already holds
    Unreadable,  // the metadata of a referenced assembly could not be read
};

// Present only when base types are linked across files.
struct LinkReport {
    std::vector<std::string> baseChain;
    ChainEnd end = ChainEnd::Root;
    std::optional<std::string> effectiveContentProperty;
};

// A read of a type that failed after its file opened: the type is still printed, marked with it.
struct TypeFailure {
    std::int32_t hresult = 0;
    std::string message;
};

struct TypeReport {
    std::string fullName;
    std::string nameSpace;
    std::string name;
    std::optional<std::string> contentProperty;
    std::optional<std::string> parent;
    ExternalParentReport externalParent;
    std::vector<PropertyReport> properties;
    std::optional<LinkReport> link;
    std::optional<TypeFailure> failure;
};

struct FileReport {
    std::string file;
    std::string name;
    std::vector<AssemblyRefReport> assemblyRefs;
    std::vector<XmlnsReport> xmlns;
    std::vector<TypeReport> types;
};

// A file that could not be opened or read.
struct FileFailure {
    std::string file;
    std::int32_t hresult = 0;
    std::string message;
};

} // namespace Orvendal::Dump
