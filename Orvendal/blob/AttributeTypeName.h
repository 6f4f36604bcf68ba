#pragma once

#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Export.h"

#include <string>

namespace Orvendal {

// The namespace-qualified name of the class whose constructor (a MethodDef or MemberRef token) an
// attribute was applied with; "" when that class is neither a TypeRef nor a TypeDef (a generic attribute's
// TypeSpec, for instance). A failing metadata call throws its HRESULT.
ORVENDAL_API std::u16string AttributeTypeName(IMetaDataImport* pImport, mdToken Constructor);

} // namespace Orvendal
