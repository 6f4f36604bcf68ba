/*
 * Turns the constructor token of a custom attribute into the name of the attribute's class.
 * AttributeClass finds the owner of the constructor, and ClassName picks the name lookup by the
 * kind of that owner token. AttributeTypeName chains the two.
 */
#include "Orvendal/blob/AttributeTypeName.h"

#include "Orvendal/support/HRX.h"

#include <algorithm>

namespace Orvendal {

mdToken AttributeClass(IMetaDataImport* pImport, mdToken Constructor)
{
    HRX hr;
    // The token itself is the starting answer, so one of another kind falls through both branches
    // and comes back unchanged.
    mdToken owner = Constructor;
    if (TypeFromToken(Constructor) == mdtMethodDef)
        hr = pImport->GetMethodProps(Constructor, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
    else if (TypeFromToken(Constructor) == mdtMemberRef)
        hr = pImport->GetMemberRefProps(Constructor, &owner, nullptr, 0, nullptr, nullptr, nullptr);
    return owner;
}

std::u16string_view ClassName(IMetaDataImport* pImport, mdToken Class, ClassNameBuffer& buffer)
{
    HRX hr;
    // The interface writes the name with its NUL; a call that writes nothing leaves "".
    WCHAR* const name = buffer.data();
    const auto length = static_cast<ULONG>(buffer.size());
    name[0] = u'\0';
    name[length - 1] = u'\0';
    if (TypeFromToken(Class) == mdtTypeRef)
        hr = pImport->GetTypeRefProps(Class, nullptr, name, length, nullptr);
    else if (TypeFromToken(Class) == mdtTypeDef)
        hr = pImport->GetTypeDefProps(Class, name, length, nullptr, nullptr, nullptr);
    else
        return {};

    // The bound keeps a buffer without a NUL from being overrun.
    return std::u16string_view(name, static_cast<std::size_t>(std::find(name, name + length, u'\0') - name));
}

std::u16string ClassName(IMetaDataImport* pImport, mdToken Class)
{
    // The view returned by the three-argument overload points into this local buffer, so the text
    // is copied into an owning string before the buffer goes out of scope.
    ClassNameBuffer buffer;
    return std::u16string(ClassName(pImport, Class, buffer));
}

std::u16string AttributeTypeName(IMetaDataImport* pImport, mdToken Constructor)
{
    return ClassName(pImport, AttributeClass(pImport, Constructor));
}

} // namespace Orvendal
