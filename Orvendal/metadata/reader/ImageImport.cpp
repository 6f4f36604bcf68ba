#include "Orvendal/metadata/reader/ImageImport.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/NoThrow.h"

#include <vector>

namespace Orvendal::Reader {

HRESULT ImageImport::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMetaDataImport)
        *ppvObject = static_cast<IMetaDataImport*>(this);
    else if (riid == IID_IMetaDataAssemblyImport)
        *ppvObject = static_cast<IMetaDataAssemblyImport*>(this);
    else {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ImageImport::AddRef() { return ++m_References; }

ULONG ImageImport::Release()
{
    ULONG left = --m_References;
    if (left == 0)
        delete this;
    return left;
}

void ImageImport::CloseEnum(HCORENUM hEnum) { m_Enumerations.erase(hEnum); }

template <typename MakeEnumeration>
HRESULT ImageImport::Enumerate(HCORENUM* phEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens,
                               MakeEnumeration&& makeEnumeration)
{
    if (!phEnum || (!rTokens && cMax > 0))
        return E_POINTER;
    return NoThrow([&] {
        if (!*phEnum) {
            auto enumeration = std::make_unique<Enumeration>();
            HRESULT hr = makeEnumeration(*enumeration);
            if (FAILED(hr))
                return hr;
            HCORENUM handle = enumeration.get();
            m_Enumerations.emplace(handle, std::move(enumeration));
            *phEnum = handle;
        }
        return NextBatch(*phEnum, rTokens, cMax, pcTokens);
    });
}

HRESULT ImageImport::NextBatch(HCORENUM hEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens)
{
    auto found = m_Enumerations.find(hEnum);
    if (found == m_Enumerations.end())
        return E_INVALIDARG;
    Enumeration& enumeration = *found->second;
    ULONG count = 0;
    while (count < cMax && enumeration.next < enumeration.end)
        rTokens[count++] = enumeration.tokenAt(enumeration.next++);
    if (pcTokens)
        *pcTokens = count;
    return count == 0 ? S_FALSE : S_OK;
}

HRESULT ImageImport::RowOf(mdToken token, Table table, std::uint32_t& rid) const noexcept
{
    if (TypeFromToken(token) != TokenType(table))
        return E_INVALIDARG;
    rid = RidFromToken(token);
    return m_pImage->Rows().HasRow(table, rid) ? S_OK : CLDB_E_RECORD_NOTFOUND;
}

HRESULT ImageImport::String(Table table, std::uint32_t rid, std::uint32_t column, std::size_t limit,
                            std::string_view& text) const
{
    return m_pImage->Strings().Get(m_pImage->Rows().Cell(table, rid, column), limit, text);
}

HRESULT ImageImport::QualifiedName(Table table, std::uint32_t rid, std::uint32_t nameColumn,
                                   std::uint32_t namespaceColumn, std::size_t limit, QualifiedText& text) const
{
    const Tables& rows = m_pImage->Rows();
    HRESULT hr = m_pImage->Strings().Get(rows.Cell(table, rid, nameColumn), limit, text.name);
    if (SUCCEEDED(hr))
        hr = m_pImage->Strings().Get(rows.Cell(table, rid, namespaceColumn), limit, text.space);
    return hr;
}

HRESULT ImageImport::Blob(Table table, std::uint32_t rid, std::uint32_t column,
                          std::span<const std::uint8_t>& blob) const
{
    return m_pImage->Blobs().Get(m_pImage->Rows().Cell(table, rid, column), blob);
}

HRESULT ImageImport::Coded(Table table, std::uint32_t rid, std::uint32_t column, CodedIndex index,
                           mdToken& token) const
{
    auto decoded = m_pImage->Rows().Decode(index, m_pImage->Rows().Cell(table, rid, column));
    if (!decoded)
        return CLDB_E_FILE_CORRUPT;
    token = *decoded;
    return S_OK;
}

HRESULT ImageImport::NameOfRow(Table table, mdToken token, std::uint32_t column, WCHAR* szName, ULONG cchName,
                               ULONG* pchName)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(token, table, rid);
        std::string_view name;
        if (SUCCEEDED(hr))
            hr = String(table, rid, column, NameBytesNeeded(szName, cchName, pchName), name);
        return FAILED(hr) ? hr : CopyName(name, szName, cchName, pchName);
    });
}

HRESULT ImageImport::EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs)
{
    return Enumerate(phEnum, rTypeDefs, cMax, pcTypeDefs, [&](Enumeration& e) {
        // Row 1 is the module's pseudo-type, which callers do not see as a type.
        e = {2, m_pImage->Rows().Rows(Table::TypeDef) + 1, [](std::uint32_t rid) { return TokenFromRid(rid, mdtTypeDef); }};
        return S_OK;
    });
}

HRESULT ImageImport::EnumProperties(HCORENUM* phEnum, mdTypeDef td, mdProperty rProperties[], ULONG cMax,
                                    ULONG* pcProperties)
{
    return Enumerate(phEnum, rProperties, cMax, pcProperties, [&](Enumeration& e) {
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(td, Table::TypeDef, rid);
        if (FAILED(hr))
            return hr;
        Range range = m_pImage->Index().PropertiesOf(rid);
        const Indexes* index = &m_pImage->Index();
        e = {range.first, range.end, [index](std::uint32_t position) {
                 return TokenFromRid(index->PropertyAt(position), mdtProperty);
             }};
        return S_OK;
    });
}

HRESULT ImageImport::EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType,
                                          mdCustomAttribute rCustomAttributes[], ULONG cMax,
                                          ULONG* pcCustomAttributes)
{
    return Enumerate(phEnum, rCustomAttributes, cMax, pcCustomAttributes, [&](Enumeration& e) {
        const Indexes* index = &m_pImage->Index();
        Range range = index->AllCustomAttributes();
        if (tk != mdTokenNil) {
            auto table = static_cast<Table>(TypeFromToken(tk) >> 24);
            auto coded = TypeFromToken(tk) >> 24 < kTableCount
                             ? Tables::Encode(CodedIndex::HasCustomAttribute, table, RidFromToken(tk))
                             : std::nullopt;
            if (!coded)
                return E_INVALIDARG;
            if (!m_pImage->Rows().HasRow(table, RidFromToken(tk)))
                return CLDB_E_RECORD_NOTFOUND;
            range = index->CustomAttributesOf(*coded);
        }
        auto tokenAt = [index](std::uint32_t position) {
            return TokenFromRid(index->CustomAttributeAt(position), mdtCustomAttribute);
        };
        if (tkType == mdTokenNil) {
            e = {range.first, range.end, tokenAt};
            return S_OK;
        }
        // A filter keeps the attributes made by that constructor, or by a constructor of that type.
        std::uint32_t kind = TypeFromToken(tkType);
        if (kind != mdtMethodDef && kind != mdtMemberRef && kind != mdtTypeDef && kind != mdtTypeRef)
            return E_INVALIDARG;
        std::vector<mdToken> kept;
        for (std::uint32_t position = range.first; position < range.end; ++position) {
            mdToken attribute = tokenAt(position);
            mdToken constructor = mdTokenNil;
            HRESULT hr = Coded(Table::CustomAttribute, RidFromToken(attribute), Col::CustomAttribute_Type,
                               CodedIndex::CustomAttributeType, constructor);
            mdToken type = mdTokenNil;
            if (SUCCEEDED(hr) && (kind == mdtTypeDef || kind == mdtTypeRef))
                hr = ConstructorType(constructor, type);
            if (FAILED(hr))
                return hr;
            if (constructor == tkType || type == tkType)
                kept.push_back(attribute);
        }
        auto count = static_cast<std::uint32_t>(kept.size());
        e = {0, count, [kept = std::move(kept)](std::uint32_t position) { return kept[position]; }};
        return S_OK;
    });
}

HRESULT ImageImport::ConstructorType(mdToken constructor, mdToken& type) const
{
    std::uint32_t rid = RidFromToken(constructor);
    type = mdTokenNil;
    if (TypeFromToken(constructor) == mdtMemberRef && m_pImage->Rows().HasRow(Table::MemberRef, rid))
        return Coded(Table::MemberRef, rid, Col::MemberRef_Class, CodedIndex::MemberRefParent, type);
    if (TypeFromToken(constructor) == mdtMethodDef && m_pImage->Rows().HasRow(Table::MethodDef, rid)) {
        std::uint32_t owner = m_pImage->Index().MethodOwner(rid);
        type = owner ? TokenFromRid(owner, mdtTypeDef) : mdTokenNil;
    }
    return S_OK;
}

HRESULT ImageImport::EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax, ULONG* pcTokens)
{
    return Enumerate(phEnum, rAssemblyRefs, cMax, pcTokens, [&](Enumeration& e) {
        e = {1, m_pImage->Rows().Rows(Table::AssemblyRef) + 1,
             [](std::uint32_t rid) { return TokenFromRid(rid, mdtAssemblyRef); }};
        return S_OK;
    });
}

} // namespace Orvendal::Reader
