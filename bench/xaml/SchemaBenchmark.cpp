// The schema of one type (every fact of it) in a writer-made assembly of 1,000, 10,000 and 100,000 types,
// the assembly already opened, its types listed and a first type asked, each type asked once per workspace. Budget: flat
// within 1.2x across the sizes, since a type's facts read its own rows and those of its short chain, never
// the whole file. The second argument, when not 0, keeps to the first that many types of the file: the
// rows they read then stay in the processor's caches whatever the size of the file, which tells the cost
// of the work from the cost of reaching rows spread over a large file.
#include "bench/xaml/ControlLibrary.h"

#include "Orvendal/xaml/Workspace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <optional>

using namespace Orvendal;

namespace {

// The writer-made file of that many types, written once per run.
std::filesystem::path WriterFile(int types)
{
    static std::map<int, std::filesystem::path> files;
    auto& path = files[types];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() / ("orvendal-bench-xaml-" + std::to_string(types) + ".dll");
        Orvendal::Bench::WriteControlLibrary(path, "Bench", types);
    }
    return path;
}

std::size_t EveryFact(const Xaml::XamlType& type)
{
    std::size_t sizes = type.Shape().interfaces.size() + type.Chain().types.size();
    sizes += type.Markup().contentProperty ? 1u : 0u;
    sizes += type.IsMarkupExtension() ? 1u : 0u;
    sizes += type.Collection().itemType ? 1u : 0u;
    sizes += type.Construction().constructors.size() + type.Enum().values.size();
    const auto& members = type.Members();
    sizes += members.properties.size() + members.events.size() + members.attachedProperties.size() +
             members.attachedEvents.size();
    return sizes + type.Errors().size();
}

void BM_SchemaOfOneType(benchmark::State& state)
{
    const auto file = WriterFile(static_cast<int>(state.range(0)));
    std::optional<Xaml::Workspace> workspace;
    std::size_t next = 0;
    const auto window = static_cast<std::size_t>(state.range(1));
    const Xaml::XamlAssembly* assembly = nullptr;
    for (auto _ : state) {
        // Each type once per workspace: a fresh one when they are used up, made and opened off the clock.
        // The types asked are the tenth of each chain, the one with the longest chain.
        const std::size_t chains = (window ? window : assembly ? assembly->Types().size() : 0) / 10;
        if (!assembly || next >= chains) {
            state.PauseTiming();
            workspace.reset();
            workspace.emplace(std::vector{file});
            assembly = workspace->GivenAssembly(0).get(); // the workspace keeps its given assemblies
            // What the first question of a workspace builds once for all (its types, the reader's
            // indexes) is left out too: the first type of the file is never among those asked.
            benchmark::DoNotOptimize(EveryFact(*assembly->Types().front()));
            next = 0;
            state.ResumeTiming();
        }
        const std::size_t index = (next++ * 7919 % chains) * 10 + 9;
        benchmark::DoNotOptimize(EveryFact(*assembly->Types()[index]));
    }
    state.SetLabel(std::to_string(state.range(0)) + " types" +
                   (window ? ", the first " + std::to_string(window) + " asked" : ""));
}
BENCHMARK(BM_SchemaOfOneType)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
