#pragma once

#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/Image.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Orvendal::Reader {

// Both import interfaces over one opened image. Blob pointers it hands out point into the image, which
// lives as long as this object.
class ImageImport final : public IMetaDataImport, public IMetaDataAssemblyImport {
public:
    explicit ImageImport(std::unique_ptr<const Image> image) noexcept : m_pImage(std::move(image)) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    void CloseEnum(HCORENUM hEnum) override;

    HRESULT EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs) override;
    HRESULT GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                            DWORD* pdwTypeDefFlags, mdToken* ptkExtends) override;
    HRESULT GetTypeRefProps(mdTypeRef tr, mdToken* ptkResolutionScope, WCHAR* szName, ULONG cchName,
                            ULONG* pchName) override;
    HRESULT GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod, ULONG* pchMethod,
                           DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) override;
    HRESULT GetMemberRefProps(mdMemberRef mr, mdToken* ptk, WCHAR* szMember, ULONG cchMember, ULONG* pchMember,
                              PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) override;
    HRESULT EnumProperties(HCORENUM* phEnum, mdTypeDef td, mdProperty rProperties[], ULONG cMax,
                           ULONG* pcProperties) override;
    HRESULT GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                             ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig,
                             ULONG* pcbSig) override;
    HRESULT EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType, mdCustomAttribute rCustomAttributes[],
                                 ULONG cMax, ULONG* pcCustomAttributes) override;
    HRESULT GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType, const void** ppBlob,
                                    ULONG* pcbSize) override;

    HRESULT GetAssemblyFromScope(mdAssembly* ptkAssembly) override;
    HRESULT GetAssemblyProps(mdAssembly mda, WCHAR* szName, ULONG cchName, ULONG* pchName) override;
    HRESULT EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax, ULONG* pcTokens) override;
    HRESULT GetAssemblyRefProps(mdAssemblyRef mdar, WCHAR* szName, ULONG cchName, ULONG* pchName) override;

private:
    ~ImageImport() override = default;

    // The tokens still to hand out: positions [next, end) and how a position becomes a token.
    struct Enumeration {
        std::uint32_t next;
        std::uint32_t end;
        std::function<mdToken(std::uint32_t)> tokenAt;
    };

    // Starts an enumeration on the first call (makeEnumeration gives its tokens or a failure), then hands
    // out the next batch.
    template <typename MakeEnumeration>
    HRESULT Enumerate(HCORENUM* phEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens, MakeEnumeration&& makeEnumeration);
    HRESULT NextBatch(HCORENUM hEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens);

    // The row of a token of table: E_INVALIDARG for another kind, CLDB_E_RECORD_NOTFOUND for a missing row.
    HRESULT RowOf(mdToken token, Table table, std::uint32_t& rid) const noexcept;
    // Names stay UTF-8 views into the heap, cut to limit bytes (NameBytesNeeded), until CopyName decodes
    // what the caller's buffer takes.
    struct QualifiedText {
        std::string_view space;
        std::string_view name;
    };
    HRESULT String(Table table, std::uint32_t rid, std::uint32_t column, std::size_t limit,
                   std::string_view& text) const;
    HRESULT QualifiedName(Table table, std::uint32_t rid, std::uint32_t nameColumn, std::uint32_t namespaceColumn,
                          std::size_t limit, QualifiedText& text) const;
    HRESULT Blob(Table table, std::uint32_t rid, std::uint32_t column, std::span<const std::uint8_t>& blob) const;
    HRESULT Coded(Table table, std::uint32_t rid, std::uint32_t column, CodedIndex index, mdToken& token) const;
    HRESULT ConstructorType(mdToken constructor, mdToken& type) const;
    HRESULT NameOfRow(Table table, mdToken token, std::uint32_t column, WCHAR* szName, ULONG cchName, ULONG* pchName);

    std::atomic<ULONG> m_References{1};
    std::unique_ptr<const Image> m_pImage;
    std::unordered_map<HCORENUM, std::unique_ptr<Enumeration>> m_Enumerations;
};

} // namespace Orvendal::Reader
