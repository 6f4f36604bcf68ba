/*
 * Holds counted references to a scope's two metadata interfaces, from Of until the object is
 * destroyed.
 */
#include "Orvendal/xaml/FileInterfaces.h"

#include "Orvendal/model/MetaDataScope.h"
#include "Orvendal/support/HRX.h"

namespace Orvendal::Xaml {

std::shared_ptr<const FileInterfaces> FileInterfaces::Of(const MetaDataScope& scope)
{
    HRX hr;
    void* pImport2 = nullptr;
    hr = scope.Import()->QueryInterface(IID_IMetaDataImport2, &pImport2);
    auto* import = static_cast<IMetaDataImport2*>(pImport2);
    IMetaDataAssemblyImport* assemblyImport = scope.AssemblyImport();
    // QueryInterface returned a counted reference; this pointer is taken as the scope's own, so it
    // gets its count here.
    assemblyImport->AddRef();
    try {
        return std::make_shared<const FileInterfaces>(import, assemblyImport);
    } catch (...) {
        // No object exists yet to release them.
        assemblyImport->Release();
        import->Release();
        throw;
    }
}

FileInterfaces::~FileInterfaces()
{
    assemblyImport->Release();
    import->Release();
}

} // namespace Orvendal::Xaml
