#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvendal::Xaml {

class Generation;
class XamlAssembly;

// A walk over the given files in order (a query that needs many of them), with the reading of the files
// it is about to open run ahead of it on a few threads, so that it waits for about the slowest file rather
// than for their sum. Only reading runs ahead: reporting what failed and counting a file as opened stay with
// the walk, in its order, so answers and diagnostics are those of the walk alone. The threads start only
// when the walk meets a file not read yet, stay at most a few files ahead of it (a walk that stops early
// leaves little read for nothing), and are joined when the walk ends; where none can be started, the walk
// reads everything itself.
class OpenAhead {
public:
    enum class Reads : bool {
        Files,         // open the files
        FilesAndTypes, // and read their type rows: the walk looks up a name in each
    };

    OpenAhead(Generation& generation, Reads reads) noexcept;
    ~OpenAhead();
    OpenAhead(const OpenAhead&) = delete;
    OpenAhead& operator=(const OpenAhead&) = delete;

    // The walk's step: Generation::Given(index), after which the threads may go further.
    XamlAssembly* Given(std::size_t index);

private:
    void Start() noexcept;
    void Work() noexcept;

    Generation& m_Generation;
    const Reads m_Reads;
    const std::size_t m_Count;
    std::mutex m_Mutex;
    std::condition_variable m_Moved;
    std::size_t m_Next = 0;   // the next file a thread takes
    std::size_t m_Walked = 0; // the files the walk has asked for
    bool m_Started = false;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};

} // namespace Orvendal::Xaml
