#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/model/PositionIndex.h"
#include "Orvendal/model/TokenMap.h"
#include "Orvendal/support/Export.h"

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

// A live, read-only view of one member of a sequence of pairs, kept in step with the sequence.
template <class Pair, auto Member>
class PairMemberView {
public:
    using Base = typename std::vector<Pair>::const_iterator;
    using value_type = std::remove_cvref_t<decltype(std::declval<const Pair&>().*Member)>;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PairMemberView::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        iterator() = default;
        explicit iterator(Base position) : m_Position(position) {}
        reference operator*() const { return (*m_Position).*Member; }
        pointer operator->() const { return &**this; }
        iterator& operator++()
        {
            ++m_Position;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_Position;
            return before;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        Base m_Position{};
    };

    explicit PairMemberView(const std::vector<Pair>& pairs) noexcept : m_pPairs(&pairs) {}
    iterator begin() const { return iterator(m_pPairs->cbegin()); }
    iterator end() const { return iterator(m_pPairs->cend()); }
    std::size_t size() const noexcept { return m_pPairs->size(); }
    bool empty() const noexcept { return m_pPairs->empty(); }

private:
    const std::vector<Pair>* m_pPairs;
};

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
