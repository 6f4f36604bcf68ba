#pragma once

#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Export.h"

#include <array>
#include <string>
#include <string_view>

namespace Orvendal {

// The class whose constructor (a MethodDef or MemberRef token) an attribute was applied with: the
// constructor's owner, or the token itself when it is neither kind. A failing metadata call throws its
// HRESULT.
ORVENDAL_API mdToken AttributeClass(IMetaDataImport* pImport, mdToken Constructor);

// The namespace-qualified name of a class token; "" when it is neither a TypeRef nor a TypeDef (a generic
// attribute's TypeSpec, for instance). A failing metadata call throws its HRESULT.
ORVENDAL_API std::u16string ClassName(IMetaDataImport* pImport, mdToken Class);

// Room for a class name: a longer one arrives cut to 1023 units.
using ClassNameBuffer = std::array<WCHAR, 1024>;
// The same name read into buffer and viewed there, for a caller that only looks at it.
ORVENDAL_API std::u16string_view ClassName(IMetaDataImport* pImport, mdToken Class, ClassNameBuffer& buffer);

// Both in one: the namespace-qualified name of the class whose constructor an attribute was applied with.
ORVENDAL_API std::u16string AttributeTypeName(IMetaDataImport* pImport, mdToken Constructor);

} // namespace Orvendal
