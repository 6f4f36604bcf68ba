#include "Orvendal/blob/AttributeTypeName.h"

#include "Orvendal/support/HRX.h"

#include <algorithm>

namespace Orvendal {
namespace {

constexpr ULONG kNameBufferLength = 1024;

} // namespace

mdToken AttributeClass(IMetaDataImport* pImport, mdToken Constructor)
{
    HRX hr;
    mdToken owner = Constructor;
    if (TypeFromToken(Constructor) == mdtMethodDef)
        hr = pImport->GetMethodProps(Constructor, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
    else if (TypeFromToken(Constructor) == mdtMemberRef)
        hr = pImport->GetMemberRefProps(Constructor, &owner, nullptr, 0, nullptr, nullptr, nullptr);
    return owner;
}

std::u16string ClassName(IMetaDataImport* pImport, mdToken Class)
{
    HRX hr;
    // The interface writes the name with its NUL; a call that writes nothing leaves "".
    WCHAR name[kNameBufferLength];
    name[0] = u'\0';
    name[kNameBufferLength - 1] = u'\0';
    if (TypeFromToken(Class) == mdtTypeRef)
        hr = pImport->GetTypeRefProps(Class, nullptr, name, kNameBufferLength, nullptr);
    else if (TypeFromToken(Class) == mdtTypeDef)
        hr = pImport->GetTypeDefProps(Class, name, kNameBufferLength, nullptr, nullptr, nullptr);
    else
        return std::u16string();

    // The bound keeps a buffer without a NUL from being overrun.
    return std::u16string(name, std::find(name, name + kNameBufferLength, u'\0'));
}

std::u16string AttributeTypeName(IMetaDataImport* pImport, mdToken Constructor)
{
    return ClassName(pImport, AttributeClass(pImport, Constructor));
}

} // namespace Orvendal
