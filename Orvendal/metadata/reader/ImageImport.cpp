/*
 * Answers the enumeration calls of the metadata import interfaces over one opened image. An Enum
 * method hands Enumerate a callback that checks the owner token and describes the list as a range
 * of positions; Enumerate runs it on the first call, places the result in a slot and hands tokens
 * out in batches through NextBatch. The caller's handle names that slot until CloseEnum frees it
 * for reuse. m_SlotsMutex guards the slot table, not the batches, so one handle must not be
 * advanced by two threads at once. Names, blobs and coded tokens are read from the image through
 * small helpers that pass its failure codes on.
 */
#include "Orvendal/metadata/reader/ImageImport.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/NoThrow.h"

#include <algorithm>
#include <vector>

namespace Orvendal::Reader {

HRESULT ImageImport::QueryInterface(REFIID riid, void** ppvObject)
{
    IUnknown* pInterface = nullptr;
    // IUnknown is answered with the same pointer as IMetaDataImport, since COM tells objects apart
    // by comparing their IUnknown pointers. An interface not listed here leaves the pointer null
    // for HandOut.
    if (riid == IID_IUnknown || riid == IID_IMetaDataImport)
        pInterface = static_cast<IMetaDataImport*>(this);
    else if (riid == IID_IMetaDataImport2)
        pInterface = static_cast<IMetaDataImport2*>(this);
    else if (riid == IID_IMetaDataAssemblyImport)
        pInterface = static_cast<IMetaDataAssemblyImport*>(this);
    return HandOut(pInterface, ppvObject);
}

ULONG ImageImport::AddRef() { return m_References.Add(); }

ULONG ImageImport::Release()
{
    // The count is kept in a local because m_References is gone once the object deletes itself.
    const ULONG left = m_References.Drop();
    if (left == 0)
        delete this;
    return left;
}

namespace {

// A handle is its slot's number plus one in the low bits and the slot's generation above them.
constexpr unsigned kSlotBits = 20;
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << kSlotBits) - 1;
// The generation bits that survive the shift into a handle, 44 of them where pointers have 64
// bits. FreeSlot wraps to this width so that OpenSlot can compare generations exactly.
constexpr std::uintptr_t kGenerationMask = ~std::uintptr_t{0} >> kSlotBits;

// Slot 0 in generation 0 gives handle 0x1; closed once and taken again, it gives 0x100001. Adding
// one to the slot keeps a handle from being null, which Enumerate reads as an enumeration not yet
// begun.
HCORENUM HandleOf(std::size_t slot, std::uintptr_t generation) noexcept
{
    // A handle is never dereferenced: it only names a slot, so the cast costs no optimisation.
    return reinterpret_cast<HCORENUM>(generation << kSlotBits | (slot + 1)); // NOLINT(performance-no-int-to-ptr)
}

// The handle of every enumeration that was empty from its first call: it holds no slot, so that the many
// empty lists (most members carry no custom attribute) cost no slot and no lock. It names the last slot,
// which is never made.
const HCORENUM kEmptyHandle = HandleOf(kSlotMask - 1, 0);

} // namespace

// A null handle, or one already closed, finds no open slot and is ignored. The empty handle would
// find none either; testing it first spares the lock.
void ImageImport::CloseEnum(HCORENUM hEnum)
{
    if (hEnum == kEmptyHandle)
        return;
    std::lock_guard lock(m_SlotsMutex);
    if (Slot* slot = OpenSlot(hEnum))
        FreeSlot(*slot);
}

// Hands out the slot freed last, or makes a new one. The reference is used after the lock is
// released, so slots must stay in place while m_Slots grows. Room in the free list is reserved
// before the slot is added, so a failed reservation leaves the table as it was.
ImageImport::Slot& ImageImport::TakeSlot(HCORENUM& handle)
{
    std::lock_guard lock(m_SlotsMutex);
    if (m_FreeSlots.empty()) {
        // As many open at once as handles can number is taken as running out of memory; the last number
        // is kEmptyHandle's.
        if (m_Slots.size() >= kSlotMask - 1)
            throw std::bad_alloc();
        // Room for every slot in the free list, so that closing never allocates.
        if (m_FreeSlots.capacity() <= m_Slots.size())
            m_FreeSlots.reserve(std::max<std::size_t>(16, 2 * m_Slots.size()));
        const auto index = static_cast<std::uint32_t>(m_Slots.size());
        m_Slots.emplace_back().index = index;
        // A new slot goes through the free list too, so that both cases are taken the same way
        // below.
        m_FreeSlots.push_back(index);
    }
    const std::uint32_t index = m_FreeSlots.back();
    m_FreeSlots.pop_back();
    Slot& slot = m_Slots[index];
    slot.open = true;
    handle = HandleOf(index, slot.generation);
    return slot;
}

// Must be called with m_SlotsMutex held, on an open slot. Raising the generation makes the old
// handle stale at once, even after the slot is taken again. The push cannot throw, because
// TakeSlot has reserved the room. The tokens' buffer stays with the slot for its next enumeration.
void ImageImport::FreeSlot(Slot& slot) noexcept
{
    slot.open = false;
    slot.generation = (slot.generation + 1) & kGenerationMask;
    m_FreeSlots.push_back(slot.index);
}

// Must be called with m_SlotsMutex held. Gives null for a null handle, a slot number not made yet,
// a closed slot, or a handle of an earlier generation.
ImageImport::Slot* ImageImport::OpenSlot(HCORENUM hEnum) noexcept
{
    const auto value = reinterpret_cast<std::uintptr_t>(hEnum);
    if ((value & kSlotMask) == 0 || (value & kSlotMask) > m_Slots.size())
        return nullptr;
    Slot& slot = m_Slots[(value & kSlotMask) - 1];
    return slot.open && slot.generation == value >> kSlotBits ? &slot : nullptr;
}

// A null *phEnum begins an enumeration and any other value resumes one. On a failure to begin,
// *phEnum stays null, so the caller has nothing to close. With cMax 0 a first call on a list that
// has entries still opens it and returns S_FALSE, with no token handed out.
template <typename MakeEnumeration>
HRESULT ImageImport::Enumerate(HCORENUM* phEnum, mdToken rTokens[], ULONG cMax, ULONG* pcTokens,
                               MakeEnumeration&& makeEnumeration)
{
    if (!phEnum || (!rTokens && cMax > 0))
        return E_POINTER;
    return NoThrow([&] {
        if (*phEnum == kEmptyHandle) {
            Put(pcTokens, ULONG{0});
            return S_FALSE;
        }
        // A resumed enumeration does not call makeEnumeration, so the owner and filter passed with
        // later calls are not looked at.
        if (*phEnum) {
            Slot* slot = nullptr;
            {
                std::lock_guard lock(m_SlotsMutex);
                // The lock covers only the lookup; the batch then runs on the slot without it.
                slot = OpenSlot(*phEnum);
            }
            return slot ? NextBatch(slot->enumeration, rTokens, cMax, pcTokens) : E_INVALIDARG;
        }
        // Made before it is known to need a slot; a filter's tokens are the only part that allocates.
        Enumeration e;
        HRESULT hr = makeEnumeration(e);
        if (FAILED(hr))
            return hr;
        if (e.next == e.end) {
            *phEnum = kEmptyHandle;
            Put(pcTokens, ULONG{0});
            return S_FALSE;
        }
        HCORENUM handle = nullptr;
        // Taking the slot may throw, so it comes before *phEnum is written.
        Enumeration& placed = TakeSlot(handle).enumeration;
        // The slot keeps its own room for tokens unless a filter chose them.
        if (!e.filtered) {
            placed.kept.clear();
            // The slot's old buffer, emptied of the last enumeration's tokens, moves into e and
            // returns with the assignment below, which would otherwise replace it with e's
            // unallocated one.
            e.kept.swap(placed.kept);
        }
        placed = std::move(e);
        *phEnum = handle;
        return NextBatch(placed, rTokens, cMax, pcTokens);
    });
}

HRESULT ImageImport::NextBatch(Enumeration& enumeration, mdToken rTokens[], ULONG cMax, ULONG* pcTokens) noexcept
{
    ULONG count = 0;
    // The end is tested with < because EnumTypeDefs makes the range 2 to 1 when there are no type
    // rows. Five tokens read with cMax 2 come as 2, 2 and 1 with S_OK, then 0 with S_FALSE.
    while (count < cMax && enumeration.next < enumeration.end)
        rTokens[count++] = enumeration.TokenAt(enumeration.next++);
    if (pcTokens)
        *pcTokens = count;
    return count == 0 ? S_FALSE : S_OK;
}

// A token of another table is the caller's mistake, E_INVALIDARG; one of the right table without
// such a row is CLDB_E_RECORD_NOTFOUND.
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

// The limit holds for each part on its own, so up to twice as many bytes may come back in total. A
// failure on the name leaves the namespace unread.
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

// An empty value is a coded index that names no table, which is malformed metadata; token is then
// left as it was.
HRESULT ImageImport::Decoded(std::optional<mdToken> coded, mdToken& token) noexcept
{
    if (!coded)
        return CLDB_E_FILE_CORRUPT;
    token = *coded;
    return S_OK;
}

// Takes the same outputs that CopyName will fill, since they set how much is read: a buffer of 10
// units without pchName needs 3 * 9 + 4 = 31 bytes, while a given pchName needs the whole name.
HRESULT ImageImport::NameFor(StringIndex index, const WCHAR* szName, ULONG cchName, const ULONG* pchName,
                             std::string_view& text) const
{
    return String(index, NameBytesNeeded(szName, cchName, pchName), text);
}

// Positions run through source, not through the table, and RowAt turns each into a row. The
// enumeration keeps the address of source with its type erased, so source must outlive it: pass an
// index held by the image, not a temporary.
template <typename Source>
void ImageImport::SourceEnumeration(const Source& source, Range range, mdToken type, Enumeration& e) noexcept
{
    e.next = range.first;
    e.end = range.end;
    e.type = type;
    e.source = &source;
    e.rowAt = [](const void* from, std::uint32_t position) { return static_cast<const Source*>(from)->RowAt(position); };
}

// Here the positions are the row numbers themselves, so no source is set. Rows count from 1, which
// makes end the row count plus one.
void ImageImport::RowEnumeration(std::uint32_t first, std::uint32_t end, mdToken type, Enumeration& e) noexcept
{
    e.next = first;
    e.end = end;
    e.type = type;
}

// Owners' ranges mean something only when the list's starts are in order, so an unordered list is
// refused as corrupt instead of giving wrong members.
template <typename List>
HRESULT ImageImport::ListEnumeration(const List& list, std::uint32_t owner, mdToken type, Enumeration& e)
{
    if (!list.Ordered())
        return CLDB_E_FILE_CORRUPT;
    SourceEnumeration(list, list.Of(owner), type, e);
    return S_OK;
}

// The key is whatever the index is keyed by: a plain row number for interface implementations, a
// coded index for generic parameters.
template <typename Keyed>
void ImageImport::KeyedEnumeration(const Keyed& rows, std::uint32_t key, mdToken type, Enumeration& e)
{
    SourceEnumeration(rows, rows.Of(key), type, e);
}

HRESULT ImageImport::EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs)
{
    return Enumerate(phEnum, rTypeDefs, cMax, pcTypeDefs, [&](Enumeration& e) {
        // Row 1 is the module's pseudo-type, which callers do not see as a type.
        RowEnumeration(2, m_pImage->Rows().Rows(Table::TypeDef) + 1, mdtTypeDef, e);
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
        const Indexes& index = m_pImage->Index();
        SourceEnumeration(index.Properties(), index.PropertiesOf(rid), mdtProperty, e);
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
        const Indexes& index = m_pImage->Index();
        // Tested after the type's row, so a bad token is reported as such even in an image whose
        // event lists are out of order.
        if (!index.EventsOrdered())
            return CLDB_E_FILE_CORRUPT;
        SourceEnumeration(index.Events(), index.EventsOf(rid), mdtEvent, e);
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
        // Without type rows there is no pseudo-type to look up; the enumeration is left as
        // constructed and the call succeeds instead of reporting a missing row.
        if (m_pImage->Rows().Rows(Table::TypeDef) == 0)
            return S_OK;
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
        // Tokens of other kinds also fall to TypeDef, where RowOf refuses them with E_INVALIDARG.
        Table table = TypeFromToken(tk) == mdtMethodDef ? Table::MethodDef : Table::TypeDef;
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(tk, table, rid);
        // Both tables belong to this coded index, so Encode has a value to give. Its low bit tells
        // them apart: type row 5 is 10, method row 5 is 11.
        if (SUCCEEDED(hr))
            KeyedEnumeration(m_pImage->Index().GenericParams(),
                             *Tables::Encode(CodedIndex::TypeOrMethodDef, table, rid), mdtGenericParam, e);
        return hr;
    });
}

HRESULT ImageImport::EnumExportedTypes(HCORENUM* phEnum, mdExportedType rExportedTypes[], ULONG cMax, ULONG* pcTokens)
{
    return Enumerate(phEnum, rExportedTypes, cMax, pcTokens, [&](Enumeration& e) {
        RowEnumeration(1, m_pImage->Rows().Rows(Table::ExportedType) + 1, mdtExportedType, e);
        return S_OK;
    });
}

HRESULT ImageImport::EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType,
                                          mdCustomAttribute rCustomAttributes[], ULONG cMax,
                                          ULONG* pcCustomAttributes)
{
    return Enumerate(phEnum, rCustomAttributes, cMax, pcCustomAttributes, [&](Enumeration& e) {
        const Indexes& index = m_pImage->Index();
        Range range = index.AllCustomAttributes();
        if (tk != mdTokenNil) {
            auto table = static_cast<Table>(TypeFromToken(tk) >> 24);
            // The table number is checked before Encode sees it, as a token's top byte may name no
            // table at all. Encode then gives nothing for a table that cannot carry attributes.
            auto coded = TypeFromToken(tk) >> 24 < kTableCount
                             ? Tables::Encode(CodedIndex::HasCustomAttribute, table, RidFromToken(tk))
                             : std::nullopt;
            if (!coded)
                return E_INVALIDARG;
            if (!m_pImage->Rows().HasRow(table, RidFromToken(tk)))
                return CLDB_E_RECORD_NOTFOUND;
            range = index.CustomAttributesOf(*coded);
        }
        SourceEnumeration(index.CustomAttributes(), range, mdtCustomAttribute, e);
        if (tkType == mdTokenNil)
            return S_OK;
        // A filter keeps the attributes made by that constructor, or by a constructor of that type.
        std::uint32_t kind = TypeFromToken(tkType);
        if (kind != mdtMethodDef && kind != mdtMemberRef && kind != mdtTypeDef && kind != mdtTypeRef)
            return E_INVALIDARG;
        // The filter runs over the whole range on the first call, so one attribute with an
        // undecodable constructor fails that call before any token is handed out.
        for (std::uint32_t position = range.first; position < range.end; ++position) {
            mdToken attribute = e.TokenAt(position);
            mdToken constructor = mdTokenNil;
            HRESULT hr = Decoded(CustomAttributeRow(m_pImage->Rows(), RidFromToken(attribute)).Type(), constructor);
            mdToken type = mdTokenNil;
            if (SUCCEEDED(hr) && (kind == mdtTypeDef || kind == mdtTypeRef))
                hr = ConstructorType(constructor, type);
            if (FAILED(hr))
                return hr;
            // When filtering by constructor, type stays nil and cannot match, since a nil tkType
            // has returned above. Tokens are compared as they stand: a TypeRef does not match a
            // TypeDef of the same name.
            if (constructor == tkType || type == tkType)
                e.kept.push_back(attribute);
        }
        // Set only after the loop, which still needs TokenAt to read from the index. From here
        // positions count in kept: matches at positions 5 and 8 of a range 4 to 10 become the
        // range 0 to 2.
        e.filtered = true;
        e.next = 0;
        e.end = static_cast<std::uint32_t>(e.kept.size());
        return S_OK;
    });
}

// A constructor whose row does not exist, or a method without an owner, gives a nil type and S_OK,
// so the filter passes over that attribute instead of failing. A MemberRef's class may also be a
// TypeSpec, which no accepted filter matches.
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
        RowEnumeration(1, m_pImage->Rows().Rows(Table::AssemblyRef) + 1, mdtAssemblyRef, e);
        return S_OK;
    });
}

} // namespace Orvendal::Reader
