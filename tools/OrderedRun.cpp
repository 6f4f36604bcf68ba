#include "OrderedRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace Orvendal::Dump {
namespace {

// The last word on a file whose worker failed; out of memory, even the message may not fit, and the
// file still counts as failed.
void Failed(FileOutput& output, const char* what) noexcept
{
    output.out.clear();
    output.out.shrink_to_fit();
    output.err.clear();
    output.failed = true;
    try {
        output.err = std::string("orvendal-dump: ") + what + "\n";
    } catch (const std::bad_alloc&) {
    }
}

void Guarded(const Worker& worker, std::size_t index, FileOutput& output) noexcept
{
    try {
        worker(index, output);
    } catch (const std::bad_alloc&) {
        Failed(output, "out of memory (0x8007000E)");
    } catch (const std::exception& error) {
        try {
            Failed(output, (std::string("internal error: ") + error.what()).c_str());
        } catch (const std::bad_alloc&) {
            Failed(output, "internal error");
        }
    } catch (...) {
        // A failing call's HRESULT, say, that no layer turned into a failure of the file.
        Failed(output, "internal error");
    }
}

} // namespace

void RunInOrder(std::size_t count, unsigned jobs, const std::function<Worker()>& makeWorker,
                const std::function<void(FileOutput&)>& emit, const std::function<void(std::size_t done)>& progress)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<FileOutput>> outputs(count);
    std::size_t done = 0;
    std::atomic<std::size_t> next{0};
    // Output strings already written, kept with their room: a large output then costs no fresh memory
    // and is not freed on another thread than the one that made it. Room for all is made first, so that
    // handing outputs over never needs memory.
    std::vector<std::string> spare;
    spare.reserve(count);
    std::vector<FileOutput> ready;
    ready.reserve(count);
    // Threads still taking files; the calling thread takes the rest when none could start or keep going.
    std::size_t working = 0;

    // Files are taken in index order, so the one the output waits for is always among the first taken.
    auto work = [&]() noexcept {
        std::optional<Worker> worker;
        try {
            worker.emplace(makeWorker());
        } catch (const std::exception&) {
            // A thread without its worker takes no file; the others, or the calling thread, take them.
        }
        for (std::size_t index; worker && (index = next.fetch_add(1)) < count;) {
            FileOutput output;
            {
                const std::lock_guard lock(mutex);
                if (!spare.empty()) {
                    output.out = std::move(spare.back());
                    spare.pop_back();
                }
            }
            Guarded(*worker, index, output);
            {
                const std::lock_guard lock(mutex);
                outputs[index] = std::move(output);
                ++done;
            }
            changed.notify_one();
        }
    };
    auto workThenLeave = [&]() noexcept {
        work();
        {
            const std::lock_guard lock(mutex);
            --working;
        }
        changed.notify_one();
    };
    std::vector<std::jthread> threads;
    const std::size_t threadCount = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(count, 1));
    for (std::size_t i = 0; i < threadCount; ++i) {
        {
            const std::lock_guard lock(mutex);
            ++working;
        }
        try {
            threads.emplace_back(workThenLeave);
        } catch (const std::exception&) {
            // No more threads (a limit on processes or memory): the run goes on with those it has.
            const std::lock_guard lock(mutex);
            --working;
            break;
        }
    }

    std::size_t emitted = 0;
    std::size_t doneSeen = 0;
    while (emitted < count) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return outputs[emitted].has_value() || done != doneSeen || working == 0; });
            if (!outputs[emitted] && working == 0) {
                lock.unlock();
                work();
                lock.lock();
                // Files no worker at all could take: not even the calling thread could make one.
                for (std::size_t index = emitted; index < count; ++index) {
                    if (!outputs[index]) {
                        outputs[index].emplace();
                        Failed(*outputs[index], "out of memory (0x8007000E): no worker could be made");
                    }
                }
            }
            doneSeen = done;
            for (; emitted < count && outputs[emitted]; ++emitted) {
                ready.push_back(std::move(*outputs[emitted]));
                outputs[emitted].reset();
            }
        }
        for (auto& output : ready)
            emit(output);
        {
            const std::lock_guard lock(mutex);
            for (auto& output : ready) {
                output.out.clear();
                spare.push_back(std::move(output.out));
            }
        }
        ready.clear();
        progress(doneSeen);
    }
}

} // namespace Orvendal::Dump
