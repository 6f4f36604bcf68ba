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
    else if (riid == IID_IMetaDataImport2)
        *ppvObject = static_cast<IMetaDataImport2*>(this);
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

void ImageImport::CloseEnum(HCORENUM hEnum)
{
    std::lock_guard lock(m_EnumerationsMutex);
    m_Enumerations.erase(hEnum);
}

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
            std::lock_guard lock(m_EnumerationsMutex);
            m_Enumerations.emplace(handle, std::move(enumeration));
            *phEnum = handle;
        }
        return NextBatch(*phEnum, rTokens, cMax, pcTokens);
    });
}

HRESULT ImageImport::NextBatch(HCORENUM hEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens)
{
    Enumeration* pEnumeration = nullptr;
    {
        std::lock_guard lock(m_EnumerationsMutex);
        const auto found = m_Enumerations.find(hEnum);
        if (found == m_Enumerations.end())
            return E_INVALIDARG;
        pEnumeration = found->second.get();
    }
    Enumeration& enumeration = *pEnumeration;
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

HRESULT ImageImport::String(StringIndex index, std::size_t limit, std::string_view& text) const
{
    return m_pImage->Strings().Get(index, limit, text);
}

HRESULT ImageImport::QualifiedName(StringIndex name, StringIndex space, std::size_t limit, QualifiedText& text) const
{
    HRESULT hr = m_pImage->Strings().Get(name, limit, text.name);
    if (SUCCEEDED(hr))
        hr = m_pImage->Strings().Get(space, limit, text.space);
    return hr;
}

HRESULT ImageImport::Blob(BlobIndex index, std::span<const std::uint8_t>& blob) const noexcept
{
    return m_pImage->Blobs().Get(index, blob);
}

HRESULT ImageImport::Decoded(std::optional<mdToken> coded, mdToken& token) noexcept
{
    if (!coded)
        return CLDB_E_FILE_CORRUPT;
    token = *coded;
    return S_OK;
}

HRESULT ImageImport::NameFor(StringIndex index, const WCHAR* szName, ULONG cchName, const ULONG* pchName,
                             std::string_view& text) const
{
    return String(index, NameBytesNeeded(szName, cchName, pchName), text);
}

template <typename List>
HRESULT ImageImport::ListEnumeration(const List& list, std::uint32_t owner, mdToken type, Enumeration& e)
{
    if (!list.Ordered())
        return CLDB_E_FILE_CORRUPT;
    Range range = list.Of(owner);
    e = {range.first, range.end,
         [&list, type](std::uint32_t position) { return TokenFromRid(list.RowAt(position), type); }};
    return S_OK;
}

template <typename Keyed>
void ImageImport::KeyedEnumeration(const Keyed& rows, std::uint32_t key, mdToken type, Enumeration& e)
{
    Range range = rows.Of(key);
    e = {range.first, range.end,
         [&rows, type](std::uint32_t position) { return TokenFromRid(rows.RowAt(position), type); }};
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

HRESULT ImageImport::EnumEvents(HCORENUM* phEnum, mdTypeDef td, mdEvent rEvents[], ULONG cMax, ULONG* pcEvents)
{
    return Enumerate(phEnum, rEvents, cMax, pcEvents, [&](Enumeration& e) {
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(td, Table::TypeDef, rid);
        if (FAILED(hr))
            return hr;
        const Indexes* index = &m_pImage->Index();
        if (!index->EventsOrdered())
            return CLDB_E_FILE_CORRUPT;
        Range range = index->EventsOf(rid);
        e = {range.first, range.end,
             [index](std::uint32_t position) { return TokenFromRid(index->EventAt(position), mdtEvent); }};
        return S_OK;
    });
}

HRESULT ImageImport::EnumMethods(HCORENUM* phEnum, mdTypeDef cl, mdMethodDef rMethods[], ULONG cMax, ULONG* pcTokens)
{
    return Enumerate(phEnum, rMethods, cMax, pcTokens,
                     [&](Enumeration& e) { return MembersOf(cl, m_pImage->Index().Methods(), mdtMethodDef, e); });
}

HRESULT ImageImport::EnumFields(HCORENUM* phEnum, mdTypeDef cl, mdFieldDef rFields[], ULONG cMax, ULONG* pcTokens)
{
    return Enumerate(phEnum, rFields, cMax, pcTokens,
                     [&](Enumeration& e) { return MembersOf(cl, m_pImage->Index().Fields(), mdtFieldDef, e); });
}

template <typename List>
HRESULT ImageImport::MembersOf(mdTypeDef cl, const List& list, mdToken type, Enumeration& e) const
{
    // A nil type names the module's own members, those of its pseudo-type in row 1.
    if (RidFromToken(cl) == 0 && (cl == mdTokenNil || TypeFromToken(cl) == mdtTypeDef)) {
        if (m_pImage->Rows().Rows(Table::TypeDef) == 0) {
            e = {1, 1, [](std::uint32_t) { return mdTokenNil; }};
            return S_OK;
        }
        cl = TokenFromRid(1, mdtTypeDef);
    }
    std::uint32_t rid = 0;
    HRESULT hr = RowOf(cl, Table::TypeDef, rid);
    return FAILED(hr) ? hr : ListEnumeration(list, rid, type, e);
}

HRESULT ImageImport::EnumParams(HCORENUM* phEnum, mdMethodDef mb, mdParamDef rParams[], ULONG cMax, ULONG* pcTokens)
{
    return Enumerate(phEnum, rParams, cMax, pcTokens, [&](Enumeration& e) {
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(mb, Table::MethodDef, rid);
        return FAILED(hr) ? hr : ListEnumeration(m_pImage->Index().Params(), rid, mdtParamDef, e);
    });
}

HRESULT ImageImport::EnumInterfaceImpls(HCORENUM* phEnum, mdTypeDef td, mdInterfaceImpl rImpls[], ULONG cMax,
                                        ULONG* pcImpls)
{
    return Enumerate(phEnum, rImpls, cMax, pcImpls, [&](Enumeration& e) {
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(td, Table::TypeDef, rid);
        if (SUCCEEDED(hr))
            KeyedEnumeration(m_pImage->Index().InterfaceImpls(), rid, mdtInterfaceImpl, e);
        return hr;
    });
}

HRESULT ImageImport::EnumGenericParams(HCORENUM* phEnum, mdToken tk, mdGenericParam rGenericParams[], ULONG cMax,
                                       ULONG* pcGenericParams)
{
    return Enumerate(phEnum, rGenericParams, cMax, pcGenericParams, [&](Enumeration& e) {
        Table table = TypeFromToken(tk) == mdtMethodDef ? Table::MethodDef : Table::TypeDef;
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(tk, table, rid);
        if (SUCCEEDED(hr))
            KeyedEnumeration(m_pImage->Index().GenericParams(),
                             *Tables::Encode(CodedIndex::TypeOrMethodDef, table, rid), mdtGenericParam, e);
        return hr;
    });
}

HRESULT ImageImport::EnumExportedTypes(HCORENUM* phEnum, mdExportedType rExportedTypes[], ULONG cMax, ULONG* pcTokens)
{
    return Enumerate(phEnum, rExportedTypes, cMax, pcTokens, [&](Enumeration& e) {
        e = {1, m_pImage->Rows().Rows(Table::ExportedType) + 1,
             [](std::uint32_t rid) { return TokenFromRid(rid, mdtExportedType); }};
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
            HRESULT hr = Decoded(CustomAttributeRow(m_pImage->Rows(), RidFromToken(attribute)).Type(), constructor);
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
        return Decoded(MemberRefRow(m_pImage->Rows(), rid).Class(), type);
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
