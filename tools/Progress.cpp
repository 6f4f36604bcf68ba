/*
 * Draws and removes the progress line on standard error, and makes the Printer that removes it
 * before writing a file's output. That Printer holds references, so the Progress and the failure
 * flag must outlive it.
 */
#include "Progress.h"

#include <cstdio>

namespace Orvendal::Dump {

void Progress::Show(std::size_t done)
{
    if (!m_Enabled)
        return;
    // A terminal cannot show more than this many changes a second anyway.
    const auto now = std::chrono::steady_clock::now();
    // The first draw and the final count skip the 50 ms limit, so "200/200" is shown however soon
    // it follows "199/200".
    if (m_Shown && done < m_Total && now - m_LastDrawn < std::chrono::milliseconds(50))
        return;
    std::fprintf(stderr, "\r\033[K%zu/%zu files", done, m_Total);
    std::fflush(stderr);
    m_Shown = true;
    m_LastDrawn = now;
}

void Progress::Clear()
{
    if (!m_Shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_Shown = false;
}

Printer PrinterTo(Progress& progress, bool& anyFailed)
{
    auto print = [&progress](std::string_view out) {
        progress.Clear();
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    };
    return {print, [print, &anyFailed](FileOutput& output) {
                print(output.out);
                std::fputs(output.err.c_str(), stderr);
                anyFailed = anyFailed || output.failed;
            }};
}

} // namespace Orvendal::Dump
