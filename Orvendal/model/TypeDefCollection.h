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

    // Live views in insertion order.
    KeyView Keys() const noexcept { return KeyView(m_Entries); }
    ValueView Values() const noexcept { return ValueView(m_Entries); }
    auto begin() const noexcept { return m_Entries.cbegin(); }
    auto end() const noexcept { return m_Entries.cend(); }

private:
    // Properties remember here what they found out about type references.
    friend class PropertyDef;

    std::optional<std::uint32_t> PositionOf(std::u16string_view Index, std::size_t hash) const;
    std::optional<std::uint32_t> PositionOf(mdTypeDef Token) const;
    const Entry* Find(std::optional<std::u16string_view> Index) const;

    // The name map is the entries in insertion order with a hash index over them; the token map is a
    // second index over the same entries, with each entry's token beside it.
    std::vector<Entry> m_Entries;
    std::vector<mdTypeDef> m_Tokens;
    PositionIndex m_NameIndex;
    PositionIndex m_TokenMap;
    // Per TypeRef, whether it names a class called InlineCollection (1) or not (0): many properties share
    // a few such classes, and a scope is read by one thread at a time.
    mutable TokenMap m_InlineCollectionRefs;
};

} // namespace Orvendal
