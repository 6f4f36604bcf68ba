#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Export.h"
#include "Orvendal/support/PairMemberView.h"
#include "Orvendal/support/PositionIndex.h"
#include "Orvendal/support/TokenMap.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvendal {

class TypeDef;

// The public types of a scope, by full name in insertion order, and by token. Both maps always hold the
// same objects. Every lookup by name refuses a null name with std::invalid_argument.
class ORVENDAL_API TypeDefCollection {
public:
    using Entry = std::pair<std::u16string, std::shared_ptr<TypeDef>>;
    using KeyView = PairMemberView<Entry, &Entry::first>;
    using ValueView = PairMemberView<Entry, &Entry::second>;

    TypeDefCollection() = default;
    // A copy or a move has the keys written out first: a type disposed on its own hands its name only to
    // the collection it points back at.
    TypeDefCollection(const TypeDefCollection& other);
    // Writing the keys out may allocate, so a move may throw.
    TypeDefCollection(TypeDefCollection&& other); // NOLINT(performance-noexcept-move-constructor)
    TypeDefCollection& operator=(const TypeDefCollection& other);
    TypeDefCollection& operator=(TypeDefCollection&& other); // NOLINT(performance-noexcept-move-constructor)
    ~TypeDefCollection() = default;

    // Files NewTypeDef under Index and Token. A name or token already present throws
    // std::invalid_argument and leaves both maps as they were.
    void Add(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token, std::u16string Index);

    std::shared_ptr<TypeDef> GetByToken(mdTypeDef Token) const;
    std::shared_ptr<TypeDef> GetByName(std::optional<std::u16string_view> Index) const; // null if absent

    // Disposes every type in insertion order, then empties both maps.
    void ClearCollection();

    std::size_t size() const noexcept { return m_Entries.size(); }
    bool empty() const noexcept { return m_Entries.empty(); }
    bool Contains(std::optional<std::u16string_view> Index) const;
    // The type of that full name; std::out_of_range when there is none.
    const std::shared_ptr<TypeDef>& at(std::optional<std::u16string_view> Index) const;

    // Live views in insertion order. The keys are written out when they are first asked for.
    KeyView Keys() const
    {
        WriteKeys();
        return KeyView(m_Entries);
    }
    ValueView Values() const noexcept { return ValueView(m_Entries); }
    auto begin() const
    {
        WriteKeys();
        return m_Entries.cbegin();
    }
    auto end() const
    {
        WriteKeys();
        return m_Entries.cend();
    }

private:
    // Properties remember here what they found out about type references.
    friend class PropertyDef;
    // A scope files its types under their own full names; a type keeps its name in the collection when it
    // is disposed on its own.
    friend class MetaDataScope;
    friend class TypeDef;

    // Files NewTypeDef under its full name (not null), which the entry's key stays empty for until the
    // keys are asked for or the type is disposed: the name is the type's own as long as it is undisposed.
    void AddUnderFullName(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token);
    // Before pType, undisposed, clears its names: its key is taken from FullName if it is still the type's.
    void KeepName(const TypeDef* pType, std::u16string& FullName) noexcept;
    void WriteKeys() const;
    std::u16string_view KeyAt(std::uint32_t position) const noexcept;
    void Insert(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token, std::u16string Index, std::size_t nameHash,
                bool keyFromType);

    std::optional<std::uint32_t> PositionOf(std::u16string_view Index, std::size_t hash) const;
    std::optional<std::uint32_t> PositionOf(mdTypeDef Token) const;
    // Whether Token is filed by its row: one of the TypeDef table, in reach of the entries filed so far.
    bool FiledByRow(mdTypeDef Token) const noexcept;
    const Entry* Find(std::optional<std::u16string_view> Index) const;

    // The name map is the entries in insertion order with a hash index over them; the token map is a
    // second index over the same entries, with each entry's token beside it. A scope's tokens are rows of
    // the TypeDef table, which it files in ascending order: those are found by row number in a table that
    // grows with them, without hashing; any other token is in the hash index. The keys of entries filed
    // under their type's full name are written out on demand, so that a scope's types cost one string
    // less each: which entries those are, and how many of them are left.
    mutable std::vector<Entry> m_Entries;
    mutable std::vector<bool> m_KeyFromType;
    mutable std::size_t m_KeysFromType = 0;
    std::vector<mdTypeDef> m_Tokens;
    PositionIndex m_NameIndex;
    PositionIndex m_TokenMap;
    std::vector<std::uint32_t> m_PositionByRow;
    // Per TypeRef, whether it names a class called InlineCollection (1) or not (0): many properties share
    // a few such classes, and a scope is read by one thread at a time.
    mutable TokenMap m_InlineCollectionRefs;
};

} // namespace Orvendal
