#pragma once

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/ComObject.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/Image.h"
#include "Orvendal/metadata/reader/Outputs.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Reader {

// The import interfaces over one opened image, which the dispenser may share between the interfaces it
// opens on one file. Blob pointers it hands out point into the image, which lives as long as this object.
class ImageImport final : public IMetaDataImport2, public IMetaDataAssemblyImport {
public:
    // May throw std::bad_alloc: the table of enumeration slots takes memory as it is made.
    explicit ImageImport(std::shared_ptr<const Image> image) : m_pImage(std::move(image)) {}

    // The interfaces an import object has, which the dispenser also checks before it opens a file.
    static bool Offers(REFIID riid) noexcept
    {
        return riid == IID_IUnknown || riid == IID_IMetaDataImport || riid == IID_IMetaDataImport2 ||
               riid == IID_IMetaDataAssemblyImport;
    }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    void CloseEnum(HCORENUM hEnum) override;

    HRESULT EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs) override;
    HRESULT EnumInterfaceImpls(HCORENUM* phEnum, mdTypeDef td, mdInterfaceImpl rImpls[], ULONG cMax,
                               ULONG* pcImpls) override;
    HRESULT EnumMethods(HCORENUM* phEnum, mdTypeDef cl, mdMethodDef rMethods[], ULONG cMax, ULONG* pcTokens) override;
    HRESULT EnumFields(HCORENUM* phEnum, mdTypeDef cl, mdFieldDef rFields[], ULONG cMax, ULONG* pcTokens) override;
    HRESULT EnumParams(HCORENUM* phEnum, mdMethodDef mb, mdParamDef rParams[], ULONG cMax, ULONG* pcTokens) override;
    HRESULT EnumProperties(HCORENUM* phEnum, mdTypeDef td, mdProperty rProperties[], ULONG cMax,
                           ULONG* pcProperties) override;
    HRESULT EnumEvents(HCORENUM* phEnum, mdTypeDef td, mdEvent rEvents[], ULONG cMax, ULONG* pcEvents) override;
    HRESULT EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType, mdCustomAttribute rCustomAttributes[],
                                 ULONG cMax, ULONG* pcCustomAttributes) override;
    HRESULT EnumGenericParams(HCORENUM* phEnum, mdToken tk, mdGenericParam rGenericParams[], ULONG cMax,
                              ULONG* pcGenericParams) override;

    HRESULT GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                            DWORD* pdwTypeDefFlags, mdToken* ptkExtends) override;
    HRESULT GetInterfaceImplProps(mdInterfaceImpl iiImpl, mdTypeDef* pClass, mdToken* ptkIface) override;
    HRESULT GetTypeRefProps(mdTypeRef tr, mdToken* ptkResolutionScope, WCHAR* szName, ULONG cchName,
                            ULONG* pchName) override;
    HRESULT GetTypeSpecFromToken(mdTypeSpec typespec, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig) override;
    HRESULT GetNestedClassProps(mdTypeDef tdNestedClass, mdTypeDef* ptdEnclosingClass) override;
    HRESULT GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod, ULONG* pchMethod,
                           DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob, ULONG* pulCodeRVA,
                           DWORD* pdwImplFlags) override;
    HRESULT GetMemberRefProps(mdMemberRef mr, mdToken* ptk, WCHAR* szMember, ULONG cchMember, ULONG* pchMember,
                              PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) override;
    HRESULT GetFieldProps(mdFieldDef mb, mdTypeDef* pClass, WCHAR* szField, ULONG cchField, ULONG* pchField,
                          DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob, DWORD* pdwCPlusTypeFlag,
                          UVCP_CONSTANT* ppValue, ULONG* pcchValue) override;
    HRESULT GetParamProps(mdParamDef tk, mdMethodDef* pmd, ULONG* pulSequence, WCHAR* szName, ULONG cchName,
                          ULONG* pchName, DWORD* pdwAttr, DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppValue,
                          ULONG* pcchValue) override;
    HRESULT GetEventProps(mdEvent ev, mdTypeDef* pClass, WCHAR* szEvent, ULONG cchEvent, ULONG* pchEvent,
                          DWORD* pdwEventFlags, mdToken* ptkEventType, mdMethodDef* pmdAddOn, mdMethodDef* pmdRemoveOn,
                          mdMethodDef* pmdFire, mdMethodDef rmdOtherMethod[], ULONG cMax,
                          ULONG* pcOtherMethod) override;
    HRESULT GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                             ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig, ULONG* pbSig,
                             DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppDefaultValue, ULONG* pcchDefaultValue,
                             mdMethodDef* pmdSetter, mdMethodDef* pmdGetter, mdMethodDef rmdOtherMethod[], ULONG cMax,
                             ULONG* pcOtherMethod) override;
    HRESULT GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType, const void** ppBlob,
                                    ULONG* pcbSize) override;
    HRESULT GetGenericParamProps(mdGenericParam gp, ULONG* pulParamSeq, DWORD* pdwParamFlags, mdToken* ptOwner,
                                 DWORD* reserved, WCHAR* wzname, ULONG cchName, ULONG* pchName) override;

    HRESULT GetAssemblyFromScope(mdAssembly* ptkAssembly) override;
    HRESULT GetAssemblyProps(mdAssembly mda, const void** ppbPublicKey, ULONG* pcbPublicKey, ULONG* pulHashAlgId,
                             WCHAR* szName, ULONG cchName, ULONG* pchName, ASSEMBLYMETADATA* pMetaData,
                             DWORD* pdwAssemblyFlags) override;
    HRESULT EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax, ULONG* pcTokens) override;
    HRESULT GetAssemblyRefProps(mdAssemblyRef mdar, const void** ppbPublicKeyOrToken, ULONG* pcbPublicKeyOrToken,
                                WCHAR* szName, ULONG cchName, ULONG* pchName, ASSEMBLYMETADATA* pMetaData,
                                const void** ppbHashValue, ULONG* pcbHashValue, DWORD* pdwAssemblyRefFlags) override;
    HRESULT EnumExportedTypes(HCORENUM* phEnum, mdExportedType rExportedTypes[], ULONG cMax, ULONG* pcTokens) override;
    HRESULT GetExportedTypeProps(mdExportedType mdct, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                 mdToken* ptkImplementation, mdTypeDef* ptkTypeDef,
                                 DWORD* pdwExportedTypeFlags) override;

private:
    ~ImageImport() override = default;

    // The tokens still to hand out: positions [next, end) of a source, each naming a row of one table.
    struct Enumeration {
        std::uint32_t next = 0;
        std::uint32_t end = 0;
        mdToken type = 0;
        // The row at a position of a list or a key-ordered view; with no source a position is the row.
        const void* source = nullptr;
        std::uint32_t (*rowAt)(const void* source, std::uint32_t position) = nullptr;
        // Where a filter chose the tokens, they are held here and positions index them.
        bool filtered = false;
        std::vector<mdToken> kept;

        mdToken TokenAt(std::uint32_t position) const
        {
            if (filtered)
                return kept[position];
            return TokenFromRid(rowAt ? rowAt(source, position) : position, type);
        }
    };

    // Handles name slots, which are reused once closed, so that an enumeration allocates nothing once a
    // few have been made. A handle carries its slot's generation, so that one closed (or foreign) is
    // refused rather than taken for the enumeration now in its slot.
    struct Slot {
        std::uint32_t index = 0;
        std::uintptr_t generation = 0;
        bool open = false;
        Enumeration enumeration;
    };

    // Starts an enumeration on the first call (makeEnumeration gives its tokens or a failure), then hands
    // out the next batch. One empty from the start takes no slot.
    template <typename MakeEnumeration>
    HRESULT Enumerate(HCORENUM* phEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens, MakeEnumeration&& makeEnumeration);
    static HRESULT NextBatch(Enumeration& enumeration, mdToken rTokens[], ULONG cMax, ULONG* pcTokens) noexcept;
    // A free slot, taken, and the handle that names it.
    Slot& TakeSlot(HCORENUM& handle);
    // These two with the slots' mutex held: a slot back to the free ones, and the open slot a handle
    // names (none for a handle closed or not made here).
    void FreeSlot(Slot& slot) noexcept;
    Slot* OpenSlot(HCORENUM hEnum) noexcept;

    // The row of a token of table: E_INVALIDARG for another kind, CLDB_E_RECORD_NOTFOUND for a missing row.
    HRESULT RowOf(mdToken token, Table table, std::uint32_t& rid) const noexcept;
    // Names stay UTF-8 views into the heap, cut to limit bytes (NameBytesNeeded), until CopyName decodes
    // what the caller's buffer takes.
    struct QualifiedText {
        std::string_view space;
        std::string_view name;
    };
    HRESULT String(StringIndex index, std::size_t limit, std::string_view& text) const;
    HRESULT QualifiedName(StringIndex name, StringIndex space, std::size_t limit, QualifiedText& text) const;
    HRESULT Blob(BlobIndex index, std::span<const std::uint8_t>& blob) const noexcept;
    // A coded index's token; CLDB_E_FILE_CORRUPT for a tag that names no table.
    static HRESULT Decoded(std::optional<mdToken> coded, mdToken& token) noexcept;
    // A name, as many of its bytes as the caller's outputs need (none when it asks for no name); its index is
    // checked either way, so that a call fails alike whatever the caller asks for.
    HRESULT NameFor(StringIndex index, const WCHAR* szName, ULONG cchName, const ULONG* pchName,
                    std::string_view& text) const;
    HRESULT ConstructorType(mdToken constructor, mdToken& type) const;

    // The constant of a Field, Param or Property row; ELEMENT_TYPE_VOID and no value when it has none.
    struct ConstantValue {
        DWORD type = ELEMENT_TYPE_VOID;
        UVCP_CONSTANT value = nullptr;
        ULONG chars = 0;

        // To the caller's outputs, each of which may be null.
        void PutTo(DWORD* pdwType, UVCP_CONSTANT* ppValue, ULONG* pcchValue) const noexcept
        {
            Put(pdwType, type);
            Put(ppValue, value);
            Put(pcchValue, chars);
        }
    };
    HRESULT ConstantOf(Table table, std::uint32_t rid, ConstantValue& constant) const;

    // The methods MethodSemantics gives an Event or Property row; nil where there is none. The other
    // methods go to rOther, at most cMax of them.
    struct Accessors {
        mdMethodDef setter = mdTokenNil, getter = mdTokenNil, addOn = mdTokenNil, removeOn = mdTokenNil,
                    fire = mdTokenNil;
        ULONG others = 0;
    };
    Accessors AccessorsOf(Table table, std::uint32_t rid, mdMethodDef rOther[], ULONG cMax) const;

    // Positions [range.first, range.end) of source (a list or a key-ordered view) as tokens of type.
    template <typename Source>
    static void SourceEnumeration(const Source& source, Range range, mdToken type, Enumeration& e) noexcept;
    // Rows [first, end) of a table as tokens of type.
    static void RowEnumeration(std::uint32_t first, std::uint32_t end, mdToken type, Enumeration& e) noexcept;
    // A run of a list as an enumeration; CLDB_E_FILE_CORRUPT where the list runs backwards.
    template <typename List>
    static HRESULT ListEnumeration(const List& list, std::uint32_t owner, mdToken type, Enumeration& e);
    // The methods or fields of a TypeDef, nil naming the module's pseudo-type.
    template <typename List>
    HRESULT MembersOf(mdTypeDef cl, const List& list, mdToken type, Enumeration& e) const;
    // The rows of a key as an enumeration.
    template <typename Keyed>
    static void KeyedEnumeration(const Keyed& rows, std::uint32_t key, mdToken type, Enumeration& e);

    // The identity of an Assembly or AssemblyRef row beyond its name, its culture decoded by the caller;
    // CLDB_S_TRUNCATION when the culture was cut to the caller's buffer.
    struct Version {
        std::uint32_t major, minor, build, revision;
    };
    static HRESULT PutAssemblyMetaData(Version version, std::string_view culture,
                                       ASSEMBLYMETADATA* pMetaData) noexcept;

    ReferenceCount m_References;
    std::shared_ptr<const Image> m_pImage;
    // Threads read one file at once, each through enumerations of its own: the slots are shared, so they
    // are guarded; an enumeration itself is used by the thread that holds its handle. A deque keeps each
    // slot in place while others are added.
    std::mutex m_SlotsMutex;
    std::deque<Slot> m_Slots;
    // Names are handed out from const and non-const calls alike.
    mutable NameLengths m_NameLengths;
    std::vector<std::uint32_t> m_FreeSlots;
};

} // namespace Orvendal::Reader
