#pragma once

#include <chrono>
#include <cstddef>

#include "OrderedRun.h"

namespace Orvendal::Dump {

// "12/200 files" on standard error, redrawn in place; inert when disabled.
class Progress {
public:
    Progress(bool enabled, std::size_t total) : m_Enabled(enabled), m_Total(total) {}
    ~Progress() { Clear(); }

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(std::size_t done);
    // Takes the line away, before other output goes to the terminal.
    void Clear();

private:
    bool m_Enabled;
    std::size_t m_Total;
    bool m_Shown = false;
    std::chrono::steady_clock::time_point m_LastDrawn{};
};

// A run's printer: each output to standard output and standard error, the progress line taken away first;
// anyFailed is set once a file has failed.
Printer PrinterTo(Progress& progress, bool& anyFailed);

} // namespace Orvendal::Dump
