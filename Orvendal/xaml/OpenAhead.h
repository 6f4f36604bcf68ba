#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Orvendal::Xaml {

class Generation;
class XamlAssembly;

// A walk over the given files in order (a query that needs many of them), with the reading of the files
// it is about to open run ahead of it on a few threads, so that it waits for about the slowest file rather
// than for their sum. Only reading runs ahead: reporting what failed and counting a file as opened stay with
// the walk, in its order, so answers and diagnostics are those of the walk alone. The threads start only
// when the walk meets a file not read yet (with what it reads of each), stay within a window ahead of it where the walk
// may stop early (so that little is read for nothing), and are joined when the walk ends; where none can be started,
// the walk reads everything itself.
class OpenAhead {
public:
    enum class Reads : std::uint8_t {
        Files,         // open the files
        FilesAndNames, // and look up the names given in each (the rows of a file that may hold one are read)
        FilesAndXmlns, // and read their xmlns attributes: the walk joins them
    };

    // window: how many files the threads may be ahead of the walk; a walk that may stop early bounds it.
    OpenAhead(Generation& generation, Reads reads, std::vector<std::string> names = {},
              std::size_t window = kWholeWalk) noexcept;
    static constexpr std::size_t kWholeWalk = static_cast<std::size_t>(-1);
    ~OpenAhead();
    OpenAhead(const OpenAhead&) = delete;
    OpenAhead& operator=(const OpenAhead&) = delete;

    // The walk's step: Generation::Given(index), after which the threads may go further.
    XamlAssembly* Given(std::size_t index);

private:
    // No more threads than files after the walk's.
    void Start(std::size_t threads) noexcept;
    void Work() noexcept;

    Generation& m_Generation;
    const Reads m_Reads;
    const std::vector<std::string> m_Names;
    const std::size_t m_Count;
    const std::size_t m_Window;
    std::mutex m_Mutex;
    std::condition_variable m_Moved;
    std::size_t m_Next = 0;   // the next file a thread takes
    std::size_t m_Walked = 0; // the files the walk has asked for
    bool m_Started = false;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};

} // namespace Orvendal::Xaml
