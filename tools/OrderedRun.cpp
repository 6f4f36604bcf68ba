#include "OrderedRun.h"

// glibc's own heap, not a sanitizer's allocator standing in for it.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVENDAL_GLIBC_HEAP 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#undef ORVENDAL_GLIBC_HEAP
#endif
#endif
#endif

#ifdef ORVENDAL_GLIBC_HEAP
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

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

// A spare output string with more room than this is freed: one large file's output would otherwise stay
// for the rest of the run.
constexpr std::size_t kSpareRoom = std::size_t{8} << 20;

// Makes sure the thread's heap has room for a file before the file is read. glibc grows a thread's heap
// (unlike the main one, which follows M_TOP_PAD) by just what each allocation lacks, a page at a time
// for small ones, and each growth is an mprotect that holds the lock on the process's mappings every
// page fault of every thread waits for: on 200 files over 3 threads, 335,000 of them took a third of the
// run. A large block taken and given back grows it in one step, and the room stays, since the heap is
// never trimmed (M_TRIM_THRESHOLD in main). Pages are only mapped, not touched: the resident memory does
// not grow. When memory is short the block is simply not had.
//
// The heap is also asked for huge pages. A workspace keeps what it reads of every file (about 110 MB over
// the corpus and Mono, each page written once), and taking that 4 KiB at a time was 26,000 page faults, a
// sixth of the run. glibc keeps a thread's heap in one region of kThreadHeap bytes aligned to its size, so
// the advice covers the whole region once, the part not in use yet included: later growth inherits it.
// Advice only asks, and the kernel may decline; on a region guessed wrong it changes nothing but paging.
void KeepHeapRoom() noexcept
{
#ifdef ORVENDAL_GLIBC_HEAP
    constexpr std::size_t kRoom = std::size_t{24} << 20;
    // Through a volatile pointer, so that the compiler keeps the pair it could otherwise drop.
    void* volatile block = std::malloc(kRoom);
#if defined(MADV_HUGEPAGE) && UINTPTR_MAX > 0xFFFFFFFFu
    constexpr std::uintptr_t kThreadHeap = std::uintptr_t{64} << 20;
    static thread_local std::uintptr_t advised = 0;
    const std::uintptr_t heap = reinterpret_cast<std::uintptr_t>(block) & ~(kThreadHeap - 1);
    if (block != nullptr && heap != advised) {
        ::madvise(reinterpret_cast<void*>(heap), kThreadHeap, MADV_HUGEPAGE);
        advised = heap;
    }
#endif
    std::free(block);
#endif
}

// The same for the calling thread, whose heap is glibc's main one: it grows by sbrk in steps of M_TOP_PAD
// (main), and each part it has grown by is advised to take huge pages before the next file is read in it.
// A part grown while a file is read takes 4 KiB pages until then, which the large steps keep rare.
void KeepMainHeapRoom() noexcept
{
#if defined(ORVENDAL_GLIBC_HEAP) && defined(MADV_HUGEPAGE)
    // Where the advice has reached; it starts at what the first file takes.
    static std::uintptr_t advisedEnd = 0;
    // Through a volatile pointer, so that the compiler keeps the pair it could otherwise drop.
    void* volatile block = std::malloc(1);
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (advisedEnd == 0 && block != nullptr)
        advisedEnd = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{0xFFF};
    if (advisedEnd != 0 && end > advisedEnd) {
        ::madvise(reinterpret_cast<void*>(advisedEnd), end - advisedEnd, MADV_HUGEPAGE);
        advisedEnd = end;
    }
    std::free(block);
#endif
}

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

void Guarded(const Worker& worker, std::size_t index, FileOutput& output, const WriteAhead& ahead) noexcept
{
    try {
        worker(index, output, ahead);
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

void RunInOrder(std::size_t count, unsigned jobs, const std::function<Worker()>& makeWorker, const Printer& printer,
                const std::function<void(std::size_t done)>& progress)
{
    std::mutex mutex;
    // Held while anything is printed, by whichever thread prints. printed counts the files printed whole,
    // changed under both locks so that either lock reads it; the file at index printed may print ahead.
    std::mutex printing;
    std::size_t printed = 0;
    std::condition_variable changed;
    std::vector<std::optional<FileOutput>> outputs(count);
    std::size_t done = 0;
    std::atomic<std::size_t> next{0};
    // Output strings already written, kept with their room (up to kSpareRoom): the next output then costs
    // no fresh memory. Room for all is made first, so that giving one back never needs memory.
    std::vector<std::string> spare;
    spare.reserve(count);
    // Threads still taking files; the calling thread takes the rest when none could start or keep going.
    std::size_t working = 0;

    // With printing held: prints the files from printed on, up to until, as far as they are done, and
    // returns whether all before until are printed. An output that is done is touched by its worker no
    // more, so it is printed without the lock that workers take to finish a file.
    auto printDone = [&](std::size_t until) {
        std::size_t end = printed;
        std::size_t doneNow = 0;
        {
            const std::lock_guard lock(mutex);
            while (end < until && outputs[end])
                ++end;
            doneNow = done;
        }
        for (std::size_t index = printed; index < end; ++index)
            printer.emit(*outputs[index]);
        {
            const std::lock_guard lock(mutex);
            for (std::size_t index = printed; index < end; ++index) {
                std::string& out = outputs[index]->out;
                out.clear();
                if (out.capacity() > kSpareRoom)
                    out = std::string();
                spare.push_back(std::move(out));
                outputs[index].reset();
            }
            printed = end;
        }
        progress(doneNow);
        return end == until;
    };

    // Prints the files done from index on when every file before index is printed and no other thread is
    // printing; whether it did.
    const auto printedHere = [&](std::size_t index) {
        const std::unique_lock lock(printing, std::try_to_lock);
        if (!lock.owns_lock() || printed != index)
            return false;
        printDone(count);
        return true;
    };

    // Files are taken in index order, so the one the output waits for is always among the first taken.
    auto work = [&](bool callingThread) noexcept {
        std::optional<Worker> worker;
        std::optional<WriteAhead> ahead;
        std::size_t index = 0;
        try {
            worker.emplace(makeWorker());
            ahead.emplace([&](std::string_view text) {
                // Asking does not wait while another thread prints.
                std::unique_lock lock(printing, std::defer_lock);
                if (!text.empty())
                    lock.lock();
                else if (!lock.try_lock())
                    return false;
                // The files before this one that are done are printed here and now: the calling thread,
                // which would print them, may not get the core for a while.
                if (printed != index && !printDone(index))
                    return false;
                if (!text.empty())
                    printer.ahead(text);
                return true;
            });
        } catch (const std::exception&) {
            // A thread without its worker takes no file; the others, or the calling thread, take them.
            worker.reset();
        }
        while (worker && (index = next.fetch_add(1)) < count) {
            FileOutput output;
            {
                const std::lock_guard lock(mutex);
                if (!spare.empty()) {
                    output.out = std::move(spare.back());
                    spare.pop_back();
                }
            }
            if (callingThread)
                KeepMainHeapRoom();
            else
                KeepHeapRoom();
            Guarded(*worker, index, output, *ahead);
            {
                const std::lock_guard lock(mutex);
                outputs[index] = std::move(output);
                ++done;
            }
            // Where every file before it is printed, as with one job each is, the worker prints what is done
            // itself: waking the calling thread for it cost two switches of the core for each file.
            if (!printedHere(index))
                changed.notify_one();
        }
    };
    auto workThenLeave = [&]() noexcept {
        work(false);
        {
            const std::lock_guard lock(mutex);
            --working;
        }
        changed.notify_one();
    };
    // One thread's worth of files is taken by the calling thread itself, with no thread made: in a process
    // of one thread glibc's malloc takes no lock, and the standard library counts the owners of a shared
    // object without atomic operations.
    std::vector<std::jthread> threads;
    const std::size_t threadCount = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(count, 1));
    for (std::size_t i = 0; threadCount > 1 && i < threadCount; ++i) {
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

    std::size_t doneSeen = 0;
    std::unique_lock lock(mutex);
    while (printed < count) {
        changed.wait(
            lock, [&] { return printed == count || outputs[printed].has_value() || done != doneSeen || working == 0; });
        if (printed == count)
            break;
        if (!outputs[printed] && working == 0) {
            lock.unlock();
            work(true);
            lock.lock();
            // Files no worker at all could take: not even the calling thread could make one.
            for (std::size_t index = printed; index < count; ++index) {
                if (!outputs[index]) {
                    outputs[index].emplace();
                    Failed(*outputs[index], "out of memory (0x8007000E): no worker could be made");
                }
            }
        }
        doneSeen = done;
        lock.unlock();
        {
            const std::lock_guard printingLock(printing);
            printDone(count);
        }
        lock.lock();
    }
}

} // namespace Orvendal::Dump
