#include "Orvendal/model/TypeDefCollection.h"

#include "Orvendal/model/TypeDef.h"
#include "Orvendal/support/SameText.h"
#include "Orvendal/support/Utf8.h"

#include <functional>
#include <stdexcept>

namespace Orvendal {
namespace {

std::u16string_view Required(std::optional<std::u16string_view> Index)
{
    if (!Index)
        throw std::invalid_argument("TypeDefCollection: a type name is required");
    return *Index;
}

std::size_t NameHash(std::u16string_view name) noexcept
{
    return std::hash<std::u16string_view>{}(name);
}

// Tokens of one table differ in their low bits only; the multiplication spreads them over the whole word.
// (The token itself would keep neighbours together, but a contiguous run of rows makes one long cluster
// that every token past the table's size probes to its end.)
std::size_t TokenHash(mdTypeDef token) noexcept
{
    return static_cast<std::size_t>(token * 0x9E3779B97F4A7C15ull >> 16);
}

// What a row of no entry holds in the table by row.
constexpr std::uint32_t kNoPosition = UINT32_MAX;

// How far past the entries filed so far a row may lie and still be filed by row: far enough for a file
// whose public types are a few of its rows, near enough that the table stays in proportion to the
// entries whatever tokens it is given.
constexpr std::size_t RowReach(std::size_t entries) noexcept
{
    return 8 * entries + 1024;
}

void Prefetch(const std::optional<std::u16string>& text) noexcept
{
    if (text)
        __builtin_prefetch(text->data());
}

// The whole object, and the control block just before it: disposal reads and writes all of it. A prefetch
// of an address outside any object is harmless, so the addresses are only computed, never dereferenced.
void PrefetchObject(const TypeDef* pType) noexcept
{
    constexpr std::uintptr_t kControlBlock = 32;
    if (pType == nullptr)
        return;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(pType) - kControlBlock;
    for (std::uintptr_t offset = 0; offset < sizeof(TypeDef) + kControlBlock; offset += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(first + offset), 1); // NOLINT(performance-no-int-to-ptr)
}

void PrefetchOwned(const TypeDef& type) noexcept
{
    __builtin_prefetch(type.PropertyDefs().data());
    Prefetch(type.FullName());
    Prefetch(type.Name());
}

void PrefetchProperties(const TypeDef& type) noexcept
{
    for (const auto& pProperty : type.PropertyDefs())
        __builtin_prefetch(pProperty.get(), 1);
}

} // namespace

TypeDefCollection::TypeDefCollection(const TypeDefCollection& other)
{
    *this = other;
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): writing the keys out may allocate
TypeDefCollection::TypeDefCollection(TypeDefCollection&& other)
{
    *this = std::move(other);
}

TypeDefCollection& TypeDefCollection::operator=(const TypeDefCollection& other)
{
    other.WriteKeys();
    m_Entries = other.m_Entries;
    m_KeyFromType = other.m_KeyFromType;
    m_KeysFromType = 0;
    m_Tokens = other.m_Tokens;
    m_NameIndex = other.m_NameIndex;
    m_TokenMap = other.m_TokenMap;
    m_PositionByRow = other.m_PositionByRow;
    m_InlineCollectionRefs = other.m_InlineCollectionRefs;
    return *this;
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): writing the keys out may allocate
TypeDefCollection& TypeDefCollection::operator=(TypeDefCollection&& other)
{
    if (this == &other)
        return *this;
    other.WriteKeys();
    m_Entries = std::move(other.m_Entries);
    m_KeyFromType = std::move(other.m_KeyFromType);
    m_KeysFromType = 0;
    m_Tokens = std::move(other.m_Tokens);
    m_NameIndex = std::move(other.m_NameIndex);
    m_TokenMap = std::move(other.m_TokenMap);
    m_PositionByRow = std::move(other.m_PositionByRow);
    m_InlineCollectionRefs = std::move(other.m_InlineCollectionRefs);
    return *this;
}

void TypeDefCollection::Add(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token, std::u16string Index)
{
    const std::size_t nameHash = NameHash(Index);
    Insert(std::move(NewTypeDef), Token, std::move(Index), nameHash, false);
}

void TypeDefCollection::AddUnderFullName(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token)
{
    const std::u16string_view name = *NewTypeDef->FullName();
    const std::size_t nameHash = NameHash(name);
    if (PositionOf(name, nameHash))
        throw std::invalid_argument("TypeDefCollection: duplicate type name \"" + Utf16ToUtf8(name) + "\"");
    Insert(std::move(NewTypeDef), Token, std::u16string(), nameHash, true);
}

void TypeDefCollection::Insert(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token, std::u16string Index,
                               std::size_t nameHash, bool keyFromType)
{
    // Both keys are checked before either map changes, so that the maps never disagree.
    if (!keyFromType && PositionOf(Index, nameHash))
        // Quoted, so that an empty name shows as one.
        throw std::invalid_argument("TypeDefCollection: duplicate type name \"" + Utf16ToUtf8(Index) + "\"");
    if (PositionOf(Token))
        throw std::invalid_argument("TypeDefCollection: duplicate type token");

    // Every allocation comes first: if one fails, the collection is as it was.
    m_NameIndex.Reserve();
    const bool byRow = FiledByRow(Token);
    if (!byRow)
        m_TokenMap.Reserve();
    else if (RidFromToken(Token) > m_PositionByRow.size())
        m_PositionByRow.resize(RidFromToken(Token), kNoPosition);
    if (m_Tokens.size() == m_Tokens.capacity())
        m_Tokens.reserve(2 * m_Tokens.size() + 8);
    if (m_KeyFromType.size() == m_KeyFromType.capacity())
        m_KeyFromType.reserve(2 * m_KeyFromType.size() + 64);
    const auto position = static_cast<std::uint32_t>(m_Entries.size());
    m_Entries.emplace_back(std::move(Index), std::move(NewTypeDef));
    m_Tokens.push_back(Token);
    m_KeyFromType.push_back(keyFromType);
    m_KeysFromType += keyFromType ? 1 : 0;
    m_NameIndex.Insert(nameHash, position);
    if (byRow)
        m_PositionByRow[RidFromToken(Token) - 1] = position;
    else
        m_TokenMap.Insert(TokenHash(Token), position);
}

void TypeDefCollection::KeepName(const TypeDef* pType, std::u16string& FullName) noexcept
{
    if (m_KeysFromType == 0)
        return;
    const auto position = PositionOf(FullName, NameHash(FullName));
    if (!position || !m_KeyFromType[*position] || m_Entries[*position].second.get() != pType)
        return;
    m_Entries[*position].first = std::move(FullName);
    m_KeyFromType[*position] = false;
    --m_KeysFromType;
}

void TypeDefCollection::WriteKeys() const
{
    if (m_KeysFromType == 0)
        return;
    for (std::size_t position = 0; m_KeysFromType > 0 && position < m_Entries.size(); ++position) {
        if (!m_KeyFromType[position])
            continue;
        m_Entries[position].first = *m_Entries[position].second->FullName();
        m_KeyFromType[position] = false;
        --m_KeysFromType;
    }
}

std::u16string_view TypeDefCollection::KeyAt(std::uint32_t position) const noexcept
{
    const Entry& entry = m_Entries[position];
    return m_KeyFromType[position] ? std::u16string_view(*entry.second->FullName()) : std::u16string_view(entry.first);
}

std::shared_ptr<TypeDef> TypeDefCollection::GetByToken(mdTypeDef Token) const
{
    const auto position = PositionOf(Token);
    return position ? m_Entries[*position].second : nullptr;
}

std::shared_ptr<TypeDef> TypeDefCollection::GetByName(std::optional<std::u16string_view> Index) const
{
    const Entry* entry = Find(Index);
    return entry ? entry->second : nullptr;
}

void TypeDefCollection::ClearCollection()
{
    // Every key goes, so none is kept from the types as they are disposed.
    m_KeyFromType.assign(m_KeyFromType.size(), false);
    m_KeysFromType = 0;
    // Each type and its name are released right after its disposal, while they are still in the cache: a
    // second pass over a large scope would meet every one of them cold again. What the coming types hold is
    // fetched meanwhile in three strides: the object itself, then its names and property list, then its
    // properties, each read only once the stride before has brought it in.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        if (i + 3 * kAhead < m_Entries.size())
            PrefetchObject(m_Entries[i + 3 * kAhead].second.get());
        if (i + 2 * kAhead < m_Entries.size()) {
            __builtin_prefetch(m_Entries[i + 2 * kAhead].first.data());
            if (const TypeDef* pAhead = m_Entries[i + 2 * kAhead].second.get())
                PrefetchOwned(*pAhead);
        }
        if (i + kAhead < m_Entries.size())
            if (const TypeDef* pAhead = m_Entries[i + kAhead].second.get())
                PrefetchProperties(*pAhead);
        auto& [name, pTypeDef] = m_Entries[i];
        if (const auto pDisposed = std::move(pTypeDef))
            pDisposed->Dispose();
        std::u16string().swap(name);
    }
    m_NameIndex.Clear();
    m_Entries.clear();
    m_KeyFromType.clear();
    m_TokenMap.Clear();
    m_PositionByRow.clear();
    m_Tokens.clear();
    m_InlineCollectionRefs.Clear();
}

bool TypeDefCollection::Contains(std::optional<std::u16string_view> Index) const
{
    return Find(Index) != nullptr;
}

const std::shared_ptr<TypeDef>& TypeDefCollection::at(std::optional<std::u16string_view> Index) const
{
    const Entry* entry = Find(Index);
    if (entry == nullptr)
        throw std::out_of_range("TypeDefCollection: no type named " + Utf16ToUtf8(*Index));
    return entry->second;
}

std::optional<std::uint32_t> TypeDefCollection::PositionOf(std::u16string_view Index, std::size_t hash) const
{
    return m_NameIndex.Find(hash, [&](std::uint32_t position) { return SameText(KeyAt(position), Index); });
}

bool TypeDefCollection::FiledByRow(mdTypeDef Token) const noexcept
{
    const std::uint32_t row = RidFromToken(Token);
    return TypeFromToken(Token) == mdtTypeDef && row != 0 && row <= RowReach(m_Entries.size());
}

// A token of the table by row may still be in the hash index, filed there when its row was out of reach.
std::optional<std::uint32_t> TypeDefCollection::PositionOf(mdTypeDef Token) const
{
    const std::uint32_t row = RidFromToken(Token);
    if (TypeFromToken(Token) == mdtTypeDef && row != 0 && row <= m_PositionByRow.size())
        if (const std::uint32_t position = m_PositionByRow[row - 1]; position != kNoPosition)
            return position;
    if (m_TokenMap.Empty())
        return std::nullopt;
    return m_TokenMap.Find(TokenHash(Token), [&](std::uint32_t position) { return m_Tokens[position] == Token; });
}

const TypeDefCollection::Entry* TypeDefCollection::Find(std::optional<std::u16string_view> Index) const
{
    const std::u16string_view name = Required(Index);
    const auto position = PositionOf(name, NameHash(name));
    return position ? &m_Entries[*position] : nullptr;
}

} // namespace Orvendal
