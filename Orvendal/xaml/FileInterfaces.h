#pragma once

#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"

#include <memory>

namespace Orvendal {
class MetaDataScope;
}

namespace Orvendal::Xaml {

// The two interfaces of one opened file, each with a reference of its own: all the layer keeps of the scope
// it opened. Everything it reads beyond the model goes through them, so the model's types are freed as soon
// as the file has opened instead of living, unused, as long as the workspace.
class FileInterfaces {
public:
    // Takes the scope's interfaces (a failing call throws its HRESULT).
    static std::shared_ptr<const FileInterfaces> Of(const MetaDataScope& scope);
    FileInterfaces(IMetaDataImport2* pImport, IMetaDataAssemblyImport* pAssemblyImport) noexcept
        : import(pImport), assemblyImport(pAssemblyImport)
    {
    }
    ~FileInterfaces();
    FileInterfaces(const FileInterfaces&) = delete;
    FileInterfaces& operator=(const FileInterfaces&) = delete;

    IMetaDataImport2* const import;
    IMetaDataAssemblyImport* const assemblyImport;
};

} // namespace Orvendal::Xaml
