#include "Orvendal/xaml/OpenAhead.h"

#include "Orvendal/xaml/Generation.h"

#include <algorithm>

namespace Orvendal::Xaml {
namespace {

// A few threads: more only contend for the allocator and the kernel's memory map.
constexpr std::size_t kThreads = 3;

} // namespace

OpenAhead::OpenAhead(Generation& generation, Reads reads, std::vector<std::string> names, std::size_t window) noexcept
    : m_Generation(generation),
      m_Reads(reads),
      m_Names(std::move(names)),
      m_Count(generation.GivenCount()),
      m_Window(window)
{
}

OpenAhead::~OpenAhead()
{
    {
        std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_Moved.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

XamlAssembly* OpenAhead::Given(std::size_t index)
{
    std::size_t threads = 0;
    {
        std::lock_guard lock(m_Mutex);
        m_Walked = std::max(m_Walked, index + 1);
        m_Next = std::max(m_Next, index + 1);
        if (!m_Started && m_Next < m_Count && !m_Generation.GivenRead(index, m_Reads, m_Names)) {
            m_Started = true;
            threads = std::min(kThreads, m_Count - m_Next);
        }
    }
    if (threads > 0)
        Start(threads);
    else
        m_Moved.notify_all();
    return m_Generation.Given(index);
}

void OpenAhead::Start(std::size_t threads) noexcept
{
    try {
        m_Threads.reserve(threads);
        while (m_Threads.size() < threads)
            m_Threads.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer threads, or none: the walk reads what they do not.
    }
}

void OpenAhead::Work() noexcept
{
    try {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(m_Mutex);
                m_Moved.wait(lock, [this] { return m_Stopping || m_Next >= m_Count || m_Next - m_Walked < m_Window; });
                if (m_Stopping || m_Next >= m_Count)
                    return;
                index = m_Next++;
            }
            m_Generation.ReadGivenAhead(index, m_Reads, m_Names);
        }
    } catch (...) {
        // A read that throws is left undone, and the walk's own reading of the file meets the failure again.
    }
}

} // namespace Orvendal::Xaml
