#include "Orvendal/xaml/TextPool.h"

#include <cstring>
#include <mutex>

namespace Orvendal::Xaml {
namespace {

// Texts are type names, a few dozen bytes: a block holds hundreds; a long one gets a block of its own.
constexpr std::size_t kBlockSize = 16384;
constexpr std::size_t kOwnBlockFrom = kBlockSize / 8;

} // namespace

std::string_view TextPool::Intern(std::string_view text)
{
    {
        std::shared_lock lock(m_Mutex);
        const auto found = m_Known.find(text);
        if (found != m_Known.end())
            return *found;
    }
    std::unique_lock lock(m_Mutex);
    const auto found = m_Known.find(text);
    if (found != m_Known.end())
        return *found;
    char* at = nullptr;
    if (text.size() >= kOwnBlockFrom) {
        at = m_Blocks.emplace_back(std::make_unique_for_overwrite<char[]>(text.size())).get();
    } else {
        if (text.size() > m_cbLeft) {
            m_pFree = m_Blocks.emplace_back(std::make_unique_for_overwrite<char[]>(kBlockSize)).get();
            m_cbLeft = kBlockSize;
        }
        at = m_pFree;
        m_pFree += text.size();
        m_cbLeft -= text.size();
    }
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    return *m_Known.insert(std::string_view(at, text.size())).first;
}

} // namespace Orvendal::Xaml
