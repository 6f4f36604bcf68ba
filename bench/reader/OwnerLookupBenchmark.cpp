// The lookups from a row to its owner, its accessors or its constant, each timed per row over writer-made
// images of 1,000, 10,000 and 100,000 types: "per_row" (lower is better) should stay flat as the image
// grows, since each lookup is a binary search over an index built once, or a direct read.
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/OpenScope.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Per type: two fields, one of them with a constant; two methods, one with two parameters and a generic
// parameter; a property with getter, setter and default; an event with its add and remove methods; an
// interface; a generic parameter; and every other type nested in the one before it.
std::vector<std::uint8_t> WriterImage(int types)
{
    ImageWriter w;
    w.Assembly("Bench");
    const auto corlib = w.AssemblyRef("mscorlib");
    const auto object = w.TypeRef(corlib, "System", "Object");
    const auto handler = w.TypeRef(corlib, "System", "EventHandler");
    const auto disposable = w.TypeRef(corlib, "System", "IDisposable");
    mdTypeDef previous = mdTokenNil;
    for (int i = 0; i < types; ++i) {
        // Types with an odd number get an empty namespace because they are nested, and a nested
        // type takes its place from its encloser. Control0 is Bench.Control0, and Control1 lies
        // inside it.
        const auto type = w.TypeDef(tdPublic, i % 2 ? "" : "Bench", "Control" + std::to_string(i), object);
        if (i % 2)
            w.NestedClass(type, previous);
        // Set only after the nesting above has read it. An odd type always finds the even one
        // before it here, so nesting stays one level deep, and the nil start value is never read
        // since type 0 is not nested.
        previous = type;
        w.Constant(w.Field(type, "Count", FieldSig({ELEMENT_TYPE_I4})), ELEMENT_TYPE_I4, {0x01, 0x00, 0x00, 0x00});
        w.Field(type, "text", FieldSig({ELEMENT_TYPE_STRING}));
        // Each type adds four method rows: get_Text, set_Text, add_Changed and remove_Changed. The
        // rowsPerType of the method lookups in kLookups has to follow if a method is added or
        // taken away.
        const auto get = w.MethodDef(type, "get_Text", MethodSig(true, {ELEMENT_TYPE_STRING}));
        const auto set = w.MethodDef(type, "set_Text", MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_STRING}}));
        // Sequence 0 stands for the return value and 1 for the first parameter, so set_Text owns
        // both parameter rows of the type and the other three methods own none.
        w.Param(set, 0, "");
        w.Param(set, 1, "value");
        w.GenericParam(set, 0, "U");
        const auto add = w.MethodDef(type, "add_Changed", MethodSig(true, {ELEMENT_TYPE_VOID}));
        const auto remove = w.MethodDef(type, "remove_Changed", MethodSig(true, {ELEMENT_TYPE_VOID}));
        const auto text = w.Property(type, "Text", PropertySig({ELEMENT_TYPE_STRING}));
        w.Constant(text, ELEMENT_TYPE_STRING, {'a', 0x00});
        w.MethodSemantics(0x02, get, text);
        w.MethodSemantics(0x01, set, text);
        const auto changed = w.Event(type, "Changed", handler);
        w.MethodSemantics(0x08, add, changed);
        w.MethodSemantics(0x10, remove, changed);
        w.InterfaceImpl(type, disposable);
        w.GenericParam(type, 0, "T");
    }
    return w.Build();
}

// Owns one reference to the import interface and gives it back on destruction. Keep it in place
// and hand it out by reference: a copy would hold the same pointer and release it a second time.
struct Opened {
    IMetaDataImport2* import = nullptr;
    std::uint32_t types = 0;
    ~Opened()
    {
        if (import)
            import->Release();
    }
};

// One opened image per size, kept for the whole run: the benchmark times lookups, not opening.
const Opened& ImageOf(int types)
{
    // A std::map does not move its entries when others are added, so the references returned for
    // earlier sizes stay valid. The images are released when the program ends.
    static std::map<int, Opened> images;
    Opened& opened = images[types];
    // A failed open leaves the pointer null, so the next call for that size tries again. The
    // caller has to test import, since types is filled in either way.
    if (!opened.import) {
        IUnknown* unknown = nullptr;
        if (SUCCEEDED(Reader::OpenScopeOnMemory(WriterImage(types), IID_IMetaDataImport2, &unknown)))
            opened.import = static_cast<IMetaDataImport2*>(unknown);
        opened.types = static_cast<std::uint32_t>(types);
    }
    return opened;
}

// One kind of question to time: the table its tokens come from, how many rows of that table each
// type adds, and the call made for one token.
struct Lookup {
    const char* name;
    mdToken kind;
    // Must match what WriterImage writes per type. Too high and the loop asks for rows past the
    // end of the table; too low and the last rows go untimed.
    std::uint32_t rowsPerType;
    std::function<HRESULT(IMetaDataImport2*, mdToken)> call;
};

// The first benchmark argument is an index into this table, so a new entry in the middle renumbers
// the runs after it. Arguments takes the size from the table itself.
const Lookup kLookups[] = {
    {"field owner", mdtFieldDef, 2,
     [](IMetaDataImport2* i, mdToken tk) {
         mdTypeDef owner = 0;
         return i->GetFieldProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {"method owner", mdtMethodDef, 4,
     [](IMetaDataImport2* i, mdToken tk) {
         mdTypeDef owner = 0;
         return i->GetMethodProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {"parameter owner", mdtParamDef, 2,
     [](IMetaDataImport2* i, mdToken tk) {
         mdMethodDef owner = 0;
         return i->GetParamProps(tk, &owner, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {"property owner", mdtProperty, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         mdTypeDef owner = 0;
         return i->GetPropertyProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, 0, nullptr);
     }},
    {"event owner", mdtEvent, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         mdTypeDef owner = 0;
         return i->GetEventProps(tk, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 0, nullptr);
     }},
    {"property accessors", mdtProperty, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         mdMethodDef setter = 0, getter = 0;
         return i->GetPropertyProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &setter, &getter, nullptr, 0, nullptr);
     }},
    {"event accessors", mdtEvent, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         mdMethodDef add = 0, remove = 0;
         return i->GetEventProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, &add, &remove, nullptr, nullptr,
                                 0, nullptr);
     }},
    {"field constant", mdtFieldDef, 2,
     [](IMetaDataImport2* i, mdToken tk) {
         // Only Count has a constant and text has none, so half of these calls time a search that
         // finds nothing.
         DWORD type = 0;
         UVCP_CONSTANT value = nullptr;
         return i->GetFieldProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &type, &value, nullptr);
     }},
    {"property default", mdtProperty, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         DWORD type = 0;
         UVCP_CONSTANT value = nullptr;
         return i->GetPropertyProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &type, &value, nullptr,
                                    nullptr, nullptr, nullptr, 0, nullptr);
     }},
    {"enclosing type", mdtTypeDef, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         mdTypeDef enclosing = 0;
         // Even types are not nested, so "record not found" is the expected answer for half the
         // rows. It is turned into success here, as OwnerLookup stops at the first failure.
         HRESULT hr = i->GetNestedClassProps(tk, &enclosing);
         return hr == CLDB_E_RECORD_NOTFOUND ? S_OK : hr;
     }},
    {"interfaces of a type", mdtTypeDef, 1,
     [](IMetaDataImport2* i, mdToken tk) {
         HCORENUM e = nullptr;
         // Each type implements one interface, so a single call with room for four fetches them
         // all.
         mdInterfaceImpl impls[4];
         ULONG count = 0;
         HRESULT hr = i->EnumInterfaceImpls(&e, tk, impls, 4, &count);
         i->CloseEnum(e);
         return hr;
     }},
    {"generic parameters of a method", mdtMethodDef, 4,
     [](IMetaDataImport2* i, mdToken tk) {
         HCORENUM e = nullptr;
         mdGenericParam params[4];
         ULONG count = 0;
         // Only set_Text has a generic parameter, so three of four calls come back empty. That is
         // no failure, and the timing covers both cases.
         HRESULT hr = i->EnumGenericParams(&e, tk, params, 4, &count);
         i->CloseEnum(e);
         return hr;
     }},
};

// Asks one question of every row of its kind in each iteration. Fetching the image comes before
// the loop, so the first run of a size pays for building it off the clock.
void OwnerLookup(benchmark::State& state)
{
    const Lookup& lookup = kLookups[state.range(0)];
    const Opened& image = ImageOf(static_cast<int>(state.range(1)));
    state.SetLabel(lookup.name);
    if (!image.import) {
        state.SkipWithError("the image did not open");
        return;
    }
    // TypeDef rows start after <Module>.
    const std::uint32_t first = lookup.kind == mdtTypeDef ? 2 : 1;
    // For 1,000 types the method lookup covers 4 x 1,000 = 4,000 rows, 1 to 4,000; a type lookup
    // covers 1,000 rows, 2 to 1,001.
    const std::uint32_t rows = image.types * lookup.rowsPerType;
    for (auto _ : state) {
        for (std::uint32_t rid = first; rid < first + rows; ++rid) {
            if (FAILED(lookup.call(image.import, TokenFromRid(rid, lookup.kind)))) {
                state.SkipWithError("a lookup failed");
                return;
            }
        }
    }
    state.counters["rows"] = rows;
    // The rate flag multiplies the rows by the iterations and divides by the time, and the invert
    // flag turns that into time per row: 4,000 rows in 2 ms give 500 ns.
    state.counters["per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Twelve lookups at three sizes make 36 runs. The sizes are the inner loop, so the three results
// to compare for one lookup are listed together.
void Arguments(benchmark::internal::Benchmark* b)
{
    for (std::int64_t lookup = 0; lookup < static_cast<std::int64_t>(std::size(kLookups)); ++lookup)
        for (std::int64_t types : {1000, 10000, 100000})
            b->Args({lookup, types});
}

} // namespace

BENCHMARK(OwnerLookup)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
