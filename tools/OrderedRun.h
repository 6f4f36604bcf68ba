#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Orvendal::Dump {

// What one file puts on standard output and standard error.
struct FileOutput {
    std::string out;
    std::string err;
    bool failed = false;
};

// Prints the start of a file's standard output while the worker makes the rest, so that a large output is
// never held whole. Possible only once every file before it is done (those not printed yet go out first):
// returns whether text went out (then and for the rest of the file it always does); when not, the worker
// keeps the text for later. Empty text only asks, and may be told "not yet" while other files are being
// printed.
using WriteAhead = std::function<bool(std::string_view text)>;

// A thread's own way of filling in a file's output from its index; it may keep state between files.
// The output comes empty, its strings with room left by earlier files.
using Worker = std::function<void(std::size_t index, FileOutput& output, const WriteAhead& ahead)>;

// Where the outputs go, always on one thread at a time: the text a worker writes ahead, and each file's
// output (what is left of it) once it and every one before it are done.
struct Printer {
    std::function<void(std::string_view out)> ahead;
    std::function<void(FileOutput&)> emit;
};

// Runs the files 0..count-1 on `jobs` threads (one job on the calling thread itself), each with a Worker
// that makeWorker builds on that thread, and hands each output to the printer in index order. progress
// hears how many are done whenever that changes, in turn with the printer.
void RunInOrder(std::size_t count, unsigned jobs, const std::function<Worker()>& makeWorker, const Printer& printer,
                const std::function<void(std::size_t done)>& progress);

} // namespace Orvendal::Dump
