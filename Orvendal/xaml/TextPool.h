#pragma once

#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Orvendal::Xaml {

// Texts kept once each for the life of a file's facts, from any thread: the same base and interface texts
// recur in the facts of many of its types. A text handed out never moves.
class TextPool {
public:
    std::string_view Intern(std::string_view text);

private:
    std::shared_mutex m_Mutex;
    std::unordered_set<std::string_view> m_Known;
    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_pFree = nullptr;
    std::size_t m_cbLeft = 0;
};

} // namespace Orvendal::Xaml
