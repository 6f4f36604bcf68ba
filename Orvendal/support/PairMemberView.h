/*
 * Presents one member of each pair in a std::vector as a range of its own, copying no element. The
 * view keeps only the vector's address; each iterator wraps a const_iterator and applies the
 * member pointer when dereferenced. The vector must therefore outlive the view, and whatever
 * invalidates its iterators invalidates these too.
 */
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvendal {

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
        // The address is that of the member inside the vector's pair, so it stays good after the
        // iterator moves on.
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
        // Value-initialized, so that two default-constructed iterators compare equal.
        Base m_Position{};
    };

    explicit PairMemberView(const std::vector<Pair>& pairs) noexcept : m_pPairs(&pairs) {}
    iterator begin() const { return iterator(m_pPairs->cbegin()); }
    iterator end() const { return iterator(m_pPairs->cend()); }
    std::size_t size() const noexcept { return m_pPairs->size(); }
    bool empty() const noexcept { return m_pPairs->empty(); }

private:
    // Not owned; being a pointer, it leaves the view copy-assignable.
    const std::vector<Pair>* m_pPairs;
};

} // namespace Orvendal
