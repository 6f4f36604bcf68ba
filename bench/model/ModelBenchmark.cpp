// A whole scope load (MetaData::OpenScope) beside a bare enumeration of the same rows through the metadata
// interfaces, on every real file and on writer-made images of 1,000, 10,000 and 100,000 types. Budget: the
// load costs at most twice the bare enumeration, and its cost per type ("per_type") stays flat across
// sizes. The bare enumeration's time includes closing the file; the load's does not include disposing
// the scope, which is reported beside it. Hostile/ times small crafted files whose tables point many rows
// at one long string or blob (orvendal-dump over the same files, under /usr/bin/time, shows their peak
// memory).
#include "testing/writer/ImageWriter.h"

#include "Orvendal/Orvendal.h"
#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

const char* const kCorpusFiles[] = {
    "System.Xaml.dll",          "WindowsBase.dll",          "Windows.AI.winmd",         "Windows.ApplicationModel.winmd",
    "Windows.Data.winmd",       "Windows.Devices.winmd",    "Windows.Foundation.winmd", "Windows.Gaming.winmd",
    "Windows.Globalization.winmd", "Windows.Graphics.winmd", "Windows.Management.winmd", "Windows.Media.winmd",
    "Windows.Networking.winmd", "Windows.Perception.winmd", "Windows.Security.winmd",   "Windows.Services.winmd",
    "Windows.Storage.winmd",    "Windows.System.winmd",     "Windows.UI.winmd",         "Windows.UI.Xaml.winmd",
    "Windows.Web.winmd",
};

// Types like a control library's: a base in another assembly, a content property, an unrelated attribute,
// three properties of which one names an inline collection; and a few XML namespace definitions.
std::filesystem::path WriterFile(int types)
{
    static std::map<int, std::filesystem::path> files;
    auto& path = files[types];
    if (!path.empty())
        return path;
    ImageWriter w;
    const mdAssembly assembly = w.Assembly("Bench");
    const mdAssemblyRef framework = w.AssemblyRef("Framework");
    const mdTypeRef object = w.TypeRef(framework, "System", "Object");
    const mdTypeRef inlines = w.TypeRef(framework, "Documents", "InlineCollection");
    const mdMemberRef content = w.AttributeConstructor(framework, "System.Windows.Markup", "ContentPropertyAttribute",
                                                       {0x20, 0x01, 0x01, ELEMENT_TYPE_STRING});
    const mdMemberRef obsolete = w.AttributeConstructor(framework, "System", "ObsoleteAttribute");
    const mdMemberRef xmlns = w.AttributeConstructor(framework, "System.Windows.Markup", "XmlnsDefinitionAttribute");
    for (int i = 0; i < 4; ++i)
        w.CustomAttribute(assembly, xmlns,
                          {0x01, 0x00, 0x05, 'u', 'r', 'n', ':', 'b', 0x0E, 'B', 'e', 'n', 'c', 'h', '.', 'C', 'o',
                           'n', 't', 'r', 'o', 'l', 's', static_cast<std::uint8_t>('0' + i), 0x00, 0x00});
    const std::uint8_t inlinesRow = static_cast<std::uint8_t>(RidFromToken(inlines) << 2 | 1);
    for (int i = 0; i < types; ++i) {
        const mdTypeDef type = w.TypeDef(tdPublic, "Bench.Controls", "Control" + std::to_string(i), object);
        w.CustomAttribute(type, content, {0x01, 0x00, 0x04, 'T', 'e', 'x', 't', 0x00, 0x00});
        w.CustomAttribute(type, obsolete, {0x01, 0x00, 0x00, 0x00});
        w.Property(type, "Text", {0x28, 0x00, ELEMENT_TYPE_STRING});
        w.Property(type, "Tag", {0x28, 0x00, ELEMENT_TYPE_OBJECT});
        w.Property(type, "Inlines", {0x28, 0x00, ELEMENT_TYPE_CLASS, inlinesRow});
    }
    path = std::filesystem::temp_directory_path() / ("orvendal-bench-model-" + std::to_string(types) + ".dll");
    w.Save(path);
    return path;
}

// A SerString of any length, with the four-byte compressed length.
std::vector<std::uint8_t> LongSerString(std::size_t length, char fill)
{
    std::vector<std::uint8_t> bytes(4 + length, static_cast<std::uint8_t>(fill));
    bytes[0] = static_cast<std::uint8_t>(0xC0 | length >> 24);
    bytes[1] = static_cast<std::uint8_t>(length >> 16);
    bytes[2] = static_cast<std::uint8_t>(length >> 8);
    bytes[3] = static_cast<std::uint8_t>(length);
    return bytes;
}

// Appended rather than concatenated: g++ 12 at -O3 warns wrongly about literal + std::string.
std::string Numbered(const char* prefix, int number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

// Files that point many rows at one long string or blob, or at the last of many references: small files
// whose tables claim far more than they hold. Their load should cost in proportion to the file.
struct Hostile {
    const char* name;
    void (*write)(ImageWriter& w);
};

const Hostile kHostile[] = {
    {"xmlns-sharing-one-blob", [](ImageWriter& w) {
         const mdAssembly assembly = w.Assembly("Hostile");
         const mdMemberRef xmlns =
             w.AttributeConstructor(w.AssemblyRef("Markup"), "System.Windows.Markup", "XmlnsDefinitionAttribute");
         std::vector<std::uint8_t> blob = {0x01, 0x00};
         for (const char fill : {'x', 'c'}) {
             const auto text = LongSerString(65536, fill);
             blob.insert(blob.end(), text.begin(), text.end());
         }
         for (int i = 0; i < 4000; ++i)
             w.CustomAttribute(assembly, xmlns, blob);
     }},
    {"content-properties-sharing-one-string", [](ImageWriter& w) {
         w.Assembly("Hostile");
         const mdMemberRef content = w.AttributeConstructor(w.AssemblyRef("Framework"), "System.Windows.Markup",
                                                            "ContentPropertyAttribute", {0x20, 0x01, 0x01, ELEMENT_TYPE_STRING});
         std::vector<std::uint8_t> blob = {0x01, 0x00};
         const auto text = LongSerString(65536, 'c');
         blob.insert(blob.end(), text.begin(), text.end());
         for (int i = 0; i < 4000; ++i)
             w.CustomAttribute(w.TypeDef(tdPublic, "N", Numbered("T", i)), content, blob);
     }},
    {"property-names-sharing-one-string", [](ImageWriter& w) {
         w.Assembly("Hostile");
         const mdTypeDef type = w.TypeDef(tdPublic, "N", "Wide");
         const std::uint32_t name = w.String(std::string(1 << 20, 'p'));
         for (int i = 0; i < 20000; ++i)
             w.SetColumn(w.Property(type, "p", {0x28, 0x00, ELEMENT_TYPE_STRING}), "Name", name);
     }},
    {"properties-sharing-one-deep-signature", [](ImageWriter& w) {
         w.Assembly("Hostile");
         const mdTypeDef type = w.TypeDef(tdPublic, "N", "Deep");
         std::vector<std::uint8_t> signature(1 << 20, ELEMENT_TYPE_BYREF);
         signature[0] = 0x28;
         signature[1] = 0x00;
         signature.back() = ELEMENT_TYPE_STRING;
         for (int i = 0; i < 20000; ++i)
             w.Property(type, Numbered("P", i), signature);
     }},
    {"bases-scoped-by-the-last-of-many-references", [](ImageWriter& w) {
         w.Assembly("Hostile");
         mdAssemblyRef last = mdTokenNil;
         for (int i = 0; i < 100000; ++i)
             last = w.AssemblyRef(Numbered("R", i));
         const mdTypeRef base = w.TypeRef(last, "Far", "Base");
         for (int i = 0; i < 100000; ++i)
             w.TypeDef(tdPublic, "N", Numbered("T", i), base);
     }},
};

std::filesystem::path HostileFile(const Hostile& hostile)
{
    const auto path = std::filesystem::temp_directory_path() / (std::string("orvendal-bench-") + hostile.name + ".dll");
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        ImageWriter w;
        hostile.write(w);
        w.Save(path);
    }
    return path;
}

template <class Interface>
struct Released {
    Interface* p = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released()
    {
        if (p)
            p->Release();
    }
};

template <class Owner, class Batch, class Each>
void ForEach(Owner* owner, Batch batch, Each each)
{
    HCORENUM hEnum = nullptr;
    mdToken tokens[10];
    ULONG count = 0;
    while (SUCCEEDED(batch(&hEnum, tokens, ULONG{10}, &count)) && count > 0)
        for (ULONG i = 0; i < count; ++i)
            each(tokens[i]);
    owner->CloseEnum(hEnum);
}

// The rows a scope load reads, each read once through the interfaces and nothing built from them: the
// assembly, its attributes and references, every type, and the properties and attributes of the public
// top-level ones.
std::size_t BareEnumeration(IMetaDataDispenser* dispenser, const std::u16string& path)
{
    Released<IMetaDataImport> import;
    Released<IMetaDataAssemblyImport> assembly;
    if (FAILED(dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataImport, reinterpret_cast<IUnknown**>(&import.p))) ||
        FAILED(dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataAssemblyImport,
                                    reinterpret_cast<IUnknown**>(&assembly.p))))
        return 0;
    WCHAR name[1024];
    mdAssembly token = 0;
    assembly.p->GetAssemblyFromScope(&token);
    assembly.p->GetAssemblyProps(token, nullptr, nullptr, nullptr, name, 1024, nullptr, nullptr, nullptr);
    const auto attributes = [&](mdToken owner) {
        ForEach(import.p,
                [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                    return import.p->EnumCustomAttributes(e, owner, 0, t, c, n);
                },
                [&](mdCustomAttribute attribute) {
                    mdToken constructor = 0;
                    const void* value = nullptr;
                    ULONG size = 0;
                    import.p->GetCustomAttributeProps(attribute, nullptr, &constructor, &value, &size);
                    benchmark::DoNotOptimize(value);
                });
    };
    attributes(token);
    ForEach(
        assembly.p, [&](auto... a) { return assembly.p->EnumAssemblyRefs(a...); },
        [&](mdAssemblyRef reference) {
            assembly.p->GetAssemblyRefProps(reference, nullptr, nullptr, name, 1024, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
        });
    std::size_t types = 0;
    ForEach(import.p, [&](auto... a) { return import.p->EnumTypeDefs(a...); }, [&](mdTypeDef td) {
        DWORD flags = 0;
        mdToken extends = 0;
        import.p->GetTypeDefProps(td, name, 1024, nullptr, &flags, &extends);
        ++types;
        // The model reads the members of public top-level types only.
        if ((flags & tdVisibilityMask) != tdPublic)
            return;
        ForEach(import.p,
                [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return import.p->EnumProperties(e, td, t, c, n); },
                [&](mdProperty property) {
                    PCCOR_SIGNATURE signature = nullptr;
                    ULONG size = 0;
                    import.p->GetPropertyProps(property, nullptr, name, 1024, nullptr, nullptr, &signature, &size,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
                    benchmark::DoNotOptimize(signature);
                });
        attributes(td);
    });
    return types;
}

std::size_t CountTypes(const std::filesystem::path& file)
{
    Released<IMetaDataDispenser> dispenser;
    Released<IMetaDataImport> import;
    if (FAILED(CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser,
                                reinterpret_cast<void**>(&dispenser.p))) ||
        FAILED(dispenser.p->OpenScope(file.u16string().c_str(), ofRead, IID_IMetaDataImport,
                                      reinterpret_cast<IUnknown**>(&import.p))))
        return 0;
    std::size_t types = 0;
    ForEach(import.p, [&](auto... a) { return import.p->EnumTypeDefs(a...); }, [&](mdTypeDef) { ++types; });
    return types;
}

void SetCounters(benchmark::State& state, std::size_t types, std::size_t publicTypes)
{
    state.counters["types"] = static_cast<double>(types);
    state.counters["public_types"] = static_cast<double>(publicTypes);
    state.counters["per_type"] =
        benchmark::Counter(static_cast<double>(types),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Bare(benchmark::State& state, const std::filesystem::path& file)
{
    Released<IMetaDataDispenser> dispenser;
    if (FAILED(CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser,
                                reinterpret_cast<void**>(&dispenser.p)))) {
        state.SkipWithError("no dispenser");
        return;
    }
    const std::u16string path = file.u16string();
    std::size_t types = 0;
    for (auto _ : state)
        types = BareEnumeration(dispenser.p, path);
    if (types == 0)
        state.SkipWithError("the file did not open");
    SetCounters(state, types, 0);
}

// The load is timed alone; disposing and freeing the scope is measured beside it and reported as the
// counter dispose_per_type.
void Load(benchmark::State& state, const std::filesystem::path& file)
{
    const MetaData metaData;
    std::size_t publicTypes = 0;
    std::chrono::steady_clock::duration disposal{};
    for (auto _ : state) {
        auto scope = metaData.OpenScope(file);
        state.PauseTiming();
        publicTypes = scope->TypeDefs().size();
        const auto start = std::chrono::steady_clock::now();
        scope->Dispose();
        scope.reset();
        disposal += std::chrono::steady_clock::now() - start;
        state.ResumeTiming();
    }
    // per_type is over every type row, as for the bare enumeration, so that the two compare directly.
    const std::size_t types = CountTypes(file);
    SetCounters(state, types, publicTypes);
    if (state.iterations() > 0 && types > 0)
        state.counters["dispose_per_type"] = std::chrono::duration<double>(disposal).count() /
                                             static_cast<double>(state.iterations()) / static_cast<double>(types);
}

void LoadAndRead(benchmark::State& state, const std::filesystem::path& file)
{
    const MetaData metaData;
    for (auto _ : state) {
        auto scope = metaData.OpenScope(file);
        std::size_t answers = scope->XmlnsAttributes().size();
        for (const auto& type : scope->TypeDefValues()) {
            std::optional<std::u16string> name;
            std::shared_ptr<AssemblyRef> reference;
            type->ExternalParent(name, reference);
            answers += std::size_t{type->Parent() != nullptr} + std::size_t{reference != nullptr};
            for (const auto& property : type->PropertyDefs())
                answers += std::size_t{property->IsString()} + std::size_t{property->IsInlineCollection()};
        }
        benchmark::DoNotOptimize(answers);
    }
}

std::filesystem::path Corpus(benchmark::State& state, const char* name)
{
    const auto path = std::filesystem::path(ORVENDAL_CORPUS_DIR) / name;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        state.SkipWithError("not in the folder of real files");
        return {};
    }
    return path;
}

// On a machine shared with other work the fastest repetition is the steadiest figure: run with
// --benchmark_repetitions=N and read the _min rows.
benchmark::internal::Benchmark* WithMinimum(benchmark::internal::Benchmark* b)
{
    return b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

void RegisterAll()
{
    for (const char* name : kCorpusFiles) {
        WithMinimum(benchmark::RegisterBenchmark((std::string("Bare/") + name).c_str(), [name](benchmark::State& state) {
            if (const auto path = Corpus(state, name); !path.empty())
                Bare(state, path);
        }));
        WithMinimum(benchmark::RegisterBenchmark((std::string("Load/") + name).c_str(), [name](benchmark::State& state) {
            if (const auto path = Corpus(state, name); !path.empty())
                Load(state, path);
        }));
    }
    // The hostile files are timed with every read a tool makes after the load, as those reads are where
    // some of them cost.
    for (const Hostile& hostile : kHostile)
        WithMinimum(benchmark::RegisterBenchmark((std::string("Hostile/") + hostile.name).c_str(),
                                                 [&hostile](benchmark::State& state) { LoadAndRead(state, HostileFile(hostile)); }))
            ->Iterations(1);
    for (const int types : {1000, 10000, 100000}) {
        WithMinimum(benchmark::RegisterBenchmark(("Bare/writer/" + std::to_string(types)).c_str(),
                                                 [types](benchmark::State& state) { Bare(state, WriterFile(types)); }));
        WithMinimum(benchmark::RegisterBenchmark(("Load/writer/" + std::to_string(types)).c_str(),
                                                 [types](benchmark::State& state) { Load(state, WriterFile(types)); }));
    }
}

} // namespace

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Freed memory stays in the process between iterations, as in a tool that loads many files. Without
    // this, glibc hands the heap of each disposed scope back to the kernel and every iteration pays to
    // fault it in again: at 100,000 types that alone nearly doubles the load's time.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
#endif
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
