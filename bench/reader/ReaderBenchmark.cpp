// Opening an image and reading every type, property and custom attribute of it, as the model does: on the
// largest real file and on writer-made images of 1,000, 10,000 and 100,000 types. The time per type is a
// counter of each run ("per_type", lower is better), so that runs of different sizes compare directly;
// the memory an opened image holds is reported as counters too.
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/Image.h"
#include "Orvendal/support/Utf8.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Each type gets three properties and three attributes, but one of those attributes sits on the
// Text property. OpenAndWalk asks only for the attributes of types, so 1,000 types add 3,000
// properties and 2,000 attributes to its counts.
std::vector<std::uint8_t> WriterImage(int types)
{
    ImageWriter w;
    w.Assembly("Bench");
    const auto mscorlib = w.AssemblyRef("mscorlib");
    const auto object = w.TypeRef(mscorlib, "System", "Object");
    const auto content = w.AttributeConstructor(mscorlib, "System.Windows.Markup", "ContentPropertyAttribute",
                                                {0x20, 0x01, 0x01, ELEMENT_TYPE_STRING});
    const auto obsolete = w.AttributeConstructor(mscorlib, "System", "ObsoleteAttribute");
    for (int i = 0; i < types; ++i) {
        const auto type = w.TypeDef(tdPublic, "Bench.Controls", "Control" + std::to_string(i), object);
        // The 0x04 is the length of the text that follows, so another property name needs another
        // length.
        w.CustomAttribute(type, content, {0x01, 0x00, 0x04, 'T', 'e', 'x', 't', 0x00, 0x00});
        w.CustomAttribute(type, obsolete, {0x01, 0x00, 0x00, 0x00});
        const auto text = w.Property(type, "Text", {0x28, 0x00, ELEMENT_TYPE_STRING});
        w.Property(type, "Tag", {0x28, 0x00, ELEMENT_TYPE_OBJECT});
        w.Property(type, "Width", {0x28, 0x00, ELEMENT_TYPE_R8});
        w.CustomAttribute(text, obsolete, {0x01, 0x00, 0x00, 0x00});
    }
    return w.Build();
}

// The image of a size, written to a file once per run of the program.
std::filesystem::path WriterFile(int types)
{
    static std::map<int, std::filesystem::path> files;
    // Inserts an empty path the first time a size is asked for, which is what the test below looks
    // for. A file left by an earlier run of the program is overwritten, so a change to WriterImage
    // takes effect.
    auto& path = files[types];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() / ("orvendal-bench-" + std::to_string(types) + ".dll");
        auto bytes = WriterImage(types);
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // flushed before anyone opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

// Releases an interface at the end of the scope, on early returns too. The pointer is public so
// that its address can be passed as the output of the call that creates the object.
template <typename Interface>
struct Released {
    Interface* p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
};

// All zeros is also how OpenAndWalk reports a file that did not open; Walk tests types for it.
struct Counts {
    std::size_t types = 0, properties = 0, attributes = 0;
};

// Runs an enumeration to its end in batches of ten and hands each token to the callback. With 25
// tokens the batches hold 10, 10 and 5, and a fourth call that brings none ends the loop.
template <typename Batch>
void ForEach(IMetaDataImport* import, Batch&& batch, auto&& each)
{
    // Starts as null so that the first batch call creates the enumerator; the later calls go on
    // from where it stands, and it is closed once after the loop.
    HCORENUM hEnum = nullptr;
    mdToken tokens[10];
    ULONG count = 0;
    // The count has to be tested as well as the result, because an enumeration with nothing left
    // answers with a success code.
    while (SUCCEEDED(batch(&hEnum, tokens, ULONG{10}, &count)) && count > 0)
        for (ULONG i = 0; i < count; ++i)
            each(tokens[i]);
    import->CloseEnum(hEnum);
}

// What the model does per type: its name, its properties with their signatures, its attributes with
// their constructors and values.
Counts OpenAndWalk(IMetaDataDispenser* dispenser, const std::u16string& path)
{
    Released<IMetaDataImport> import;
    if (FAILED(dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataImport, reinterpret_cast<IUnknown**>(&import.p))))
        return {};
    Counts counts;
    // One buffer serves the names of types and of properties, each overwriting the last. The names
    // are fetched for their cost and never read, and the same goes for length and flags.
    WCHAR name[1024];
    ULONG length = 0;
    ForEach(import.p, [&](auto... a) { return import.p->EnumTypeDefs(a...); }, [&](mdTypeDef td) {
        DWORD flags = 0;
        mdToken extends = 0;
        import.p->GetTypeDefProps(td, name, 1024, &length, &flags, &extends);
        ++counts.types;
        // The type goes between the enumerator and the token array, so the arguments are spelled
        // out here instead of being passed straight on as for EnumTypeDefs.
        ForEach(import.p, [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return import.p->EnumProperties(e, td, t, c, n); },
                [&](mdProperty prop) {
                    PCCOR_SIGNATURE signature = nullptr;
                    ULONG size = 0;
                    import.p->GetPropertyProps(prop, nullptr, name, 1024, &length, &flags, &signature, &size, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
                    benchmark::DoNotOptimize(signature);
                    ++counts.properties;
                });
        // The 0 in place of an attribute type means no filter, so attributes of every type are
        // returned.
        ForEach(import.p,
                [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) { return import.p->EnumCustomAttributes(e, td, 0, t, c, n); },
                [&](mdCustomAttribute attribute) {
                    mdToken constructor = 0;
                    const void* value = nullptr;
                    ULONG size = 0;
                    import.p->GetCustomAttributeProps(attribute, nullptr, &constructor, &value, &size);
                    // Keeps the compiler from dropping a result that nothing else uses.
                    benchmark::DoNotOptimize(value);
                    ++counts.attributes;
                });
    });
    return counts;
}

// Times OpenAndWalk on one file, then reports what it counted and what an opened image holds. The
// dispenser is created once before the loop, so activation is not part of the time.
void Walk(benchmark::State& state, const std::filesystem::path& file)
{
    Released<IMetaDataDispenser> dispenser;
    if (FAILED(CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser,
                                reinterpret_cast<void**>(&dispenser.p)))) {
        state.SkipWithError("no dispenser");
        return;
    }
    const std::u16string path = Utf8ToUtf16(file.string());
    Counts counts;
    for (auto _ : state)
        counts = OpenAndWalk(dispenser.p, path);
    // Every iteration walks the same file, so the counts of the last one stand for all of them.
    if (counts.types == 0) {
        state.SkipWithError("the file did not open");
        return;
    }
    state.counters["types"] = static_cast<double>(counts.types);
    state.counters["properties"] = static_cast<double>(counts.properties);
    state.counters["attributes"] = static_cast<double>(counts.attributes);
    // Comes out as time per type: 1,000 types walked in 5 ms give 5 µs.
    state.counters["per_type"] = benchmark::Counter(static_cast<double>(counts.types),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    // The memory one opened image holds, measured on the reader's own image object.
    std::ifstream in(file, std::ios::binary);
    // Reads the file a second time, after the timed loop, because Image::Open takes the bytes
    // themselves and not a path.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::unique_ptr<const Reader::Image> image;
    // If this open fails, the run keeps its timings and just goes without the three memory
    // counters.
    if (SUCCEEDED(Reader::Image::Open(std::move(bytes), image))) {
        state.counters["file_bytes"] = static_cast<double>(image->HeldBytes());
        state.counters["row_bytes"] = static_cast<double>(image->RowBytes());
        state.counters["index_bytes"] = static_cast<double>(image->IndexBytes());
    }
}

void WriterImages(benchmark::State& state) { Walk(state, WriterFile(static_cast<int>(state.range(0)))); }

void WindowsUiXaml(benchmark::State& state)
{
    const auto file = std::filesystem::path(ORVENDAL_CORPUS_DIR) / "Windows.UI.Xaml.winmd";
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be reached counts as
    // a missing file and the run is skipped.
    if (!std::filesystem::exists(file, ignored)) {
        state.SkipWithError("no Windows.UI.Xaml.winmd in the folder of real files");
        return;
    }
    Walk(state, file);
}

} // namespace

BENCHMARK(WindowsUiXaml)->Unit(benchmark::kMillisecond);
BENCHMARK(WriterImages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
