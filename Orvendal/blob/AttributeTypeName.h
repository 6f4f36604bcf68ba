#pragma once

#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Export.h"

#include <string>

namespace Orvendal {

// The class whose constructor (a MethodDef or MemberRef token) an attribute was applied with: the
// constructor's owner, or the token itself when it is neither kind. A failing metadata call throws its
// HRESULT.
ORVENDAL_API mdToken AttributeClass(IMetaDataImport* pImport, mdToken Constructor);

// The namespace-qualified name of a class token; "" when it is neither a TypeRef nor a TypeDef (a generic
// attribute's TypeSpec, for instance). A failing metadata call throws its HRESULT.
ORVENDAL_API std::u16string ClassName(IMetaDataImport* pImport, mdToken Class);

// Both in one: the namespace-qualified name of the class whose constructor an attribute was applied with.
ORVENDAL_API std::u16string AttributeTypeName(IMetaDataImport* pImport, mdToken Constructor);

} // namespace Orvendal
