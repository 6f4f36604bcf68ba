#pragma once

#include "Orvendal/metadata/Types.h"

#include <optional>
#include <string>

namespace Orvendal::Xaml {

// The two string arguments every xmlns attribute's constructor takes (XML namespace and CLR namespace,
// XML namespace and prefix, old and new namespace), and a definition's named AssemblyName.
struct XmlnsAttributeArguments {
    std::string first;
    std::string second;
    std::optional<std::string> assemblyName; // null when absent or empty
};

// The arguments of one xmlns attribute's value blob; null when the blob cannot be read or either fixed
// argument is null or empty: the rows the model skips too. A named argument that cannot be read after
// them loses only what follows it.
std::optional<XmlnsAttributeArguments> ReadXmlnsArguments(const void* pBlob, ULONG cbBlob);

} // namespace Orvendal::Xaml
