// Injects a failure into every metadata call of whole scope loads and of the reads after them, outside the
// test suite, for files too large to sweep there: orvendal_fault_sweep [--stride N] FILE...
// Prints per file the calls, the faults tried and survived and the time taken; exits non-zero when a fault
// was not survived or memory leaked.
#include "tests/hardening/FaultSweep.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

void Print(const char* what, const Orvendal::Hardening::SweepFigures& figures, double seconds)
{
    std::printf("  %s: %zu calls, %zu faults tried, %zu survived, %.1f s\n", what, figures.calls, figures.tried,
                figures.survived, seconds);
    for (const auto& failure : figures.failures)
        std::printf("    not survived: %s\n", failure.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    using Clock = std::chrono::steady_clock;
    std::size_t stride = 1;
    int first = 1;
    if (argc > 2 && std::string_view(argv[1]) == "--stride") {
        stride = std::strtoul(argv[2], nullptr, 10);
        first = 3;
    }
    if (first >= argc || stride == 0) {
        std::fprintf(stderr, "usage: %s [--stride N] FILE...\n", argv[0]);
        return 2;
    }
    Orvendal::Hardening::SweepFigures all;
    const auto add = [&](const Orvendal::Hardening::SweepFigures& figures) {
        all.calls += figures.calls;
        all.tried += figures.tried;
        all.survived += figures.survived;
    };
    for (int i = first; i < argc; ++i) {
        std::printf("%s\n", argv[i]);
        auto start = Clock::now();
        const std::size_t calls = Orvendal::Hardening::CountLoadCalls(argv[i]);
        const auto load = Orvendal::Hardening::SweepLoad(argv[i], Orvendal::Hardening::CallsToFail(calls, stride));
        Print("load", load, std::chrono::duration<double>(Clock::now() - start).count());
        add(load);
        try {
            start = Clock::now();
            const auto onDemand = Orvendal::Hardening::SweepOnDemandReads(argv[i], stride);
            Print("on-demand reads", onDemand, std::chrono::duration<double>(Clock::now() - start).count());
            add(onDemand);
        } catch (Orvendal::HRESULT hr) {
            std::printf("  on-demand reads: none, the file is refused with 0x%08X\n", static_cast<unsigned>(hr));
        } catch (const std::invalid_argument& error) {
            std::printf("  on-demand reads: none, the file is refused: %s\n", error.what());
        }
    }
    std::printf("all files: %zu calls, %zu faults tried, %zu survived\n", all.calls, all.tried, all.survived);
    const bool leaked = Orvendal::Hardening::LeaksFound();
    if (leaked)
        std::printf("memory leaked\n");
    return all.survived == all.tried && !leaked ? 0 : 1;
}
