#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Orvendal::Dump {

// What one file puts on standard output and standard error.
struct FileOutput {
    std::string out;
    std::string err;
    bool failed = false;
};

// A thread's own way of filling in a file's output from its index; it may keep state between files.
// The output comes empty, its strings with room left by earlier files.
using Worker = std::function<void(std::size_t index, FileOutput& output)>;

// Runs the files 0..count-1 on `jobs` threads, each with a Worker that makeWorker builds on that thread,
// and hands each output to emit on the calling thread in index order, as soon as it and every one
// before it are done. progress hears how many are done whenever that changes.
void RunInOrder(std::size_t count, unsigned jobs, const std::function<Worker()>& makeWorker,
                const std::function<void(FileOutput&)>& emit, const std::function<void(std::size_t done)>& progress);

} // namespace Orvendal::Dump
