#include "Orvendal/blob/AttributeTypeName.h"

#include "Orvendal/support/HRX.h"

#include <algorithm>
#include <string_view>

namespace Orvendal {
namespace {

constexpr ULONG kNameBufferLength = 1024;

} // namespace

std::u16string AttributeTypeName(IMetaDataImport* pImport, mdToken Constructor)
{
    HRX hr;
    mdToken owner = Constructor;
    if (TypeFromToken(Constructor) == mdtMethodDef)
        hr = pImport->GetMethodProps(Constructor, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
    else if (TypeFromToken(Constructor) == mdtMemberRef)
        hr = pImport->GetMemberRefProps(Constructor, &owner, nullptr, 0, nullptr, nullptr, nullptr);

    WCHAR name[kNameBufferLength] = {};
    if (TypeFromToken(owner) == mdtTypeRef)
        hr = pImport->GetTypeRefProps(owner, nullptr, name, kNameBufferLength, nullptr);
    else if (TypeFromToken(owner) == mdtTypeDef)
        hr = pImport->GetTypeDefProps(owner, name, kNameBufferLength, nullptr, nullptr, nullptr);
    else
        return std::u16string();

    // The name arrives NUL-terminated; the bound keeps a buffer without a NUL from being overrun.
    return std::u16string(name, std::find(name, name + kNameBufferLength, u'\0'));
}

} // namespace Orvendal
