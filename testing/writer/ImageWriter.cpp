/*
 * Collects metadata rows and heap entries in any order the caller's tokens allow, then turns them
 * into an image. The adding methods store rows as given and return tokens that number them in the
 * order added. Building first makes a Plan, which says where each grouped or sorted row ends up,
 * and Rows then writes the tables, translating stored tokens through Plan::Final. Raw rows and
 * column overrides come last, and the result goes to WriteTablesStream and WriteImage. Building
 * leaves the State as it was, so a writer can be built, extended and built again.
 */
#include "testing/writer/ImageWriter.h"

#include "testing/writer/Emit.h"
#include "testing/writer/Heaps.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace Orvendal::Testing {
namespace {

// Here and in the rows below, name, ns, signature and value are heap offsets, while mdToken
// members are tokens as added. extends needs no translation, because the tables it can point to
// keep their order.
struct TypeDefRow {
    DWORD flags;
    std::uint32_t name, ns;
    mdToken extends;
};

// A field, method or property: owned by a TypeDef (its row number) until Build groups them.
struct MemberRow {
    // A row number and not a token, counted from 1, which is what Group expects.
    std::uint32_t owner;
    std::uint16_t flags;
    std::uint32_t name, signature;
};

struct EventRow {
    std::uint32_t owner;
    std::uint16_t flags;
    std::uint32_t name;
    mdToken type;
};

// Owned by a MethodDef, its row as added.
struct ParamRow {
    // The row as added differs from the written one once methods are grouped, so MakePlan
    // translates it before grouping the parameters.
    std::uint32_t method;
    std::uint16_t flags, sequence;
    std::uint32_t name;
};

struct MemberRefRow {
    mdToken parent;
    std::uint32_t name, signature;
};

struct AttributeRow {
    mdToken parent, constructor;
    std::uint32_t value;
};

struct ConstantRow {
    std::uint8_t type;
    mdToken parent;
    std::uint32_t value;
};

// Both tokens can name rows that move, so both go through Plan::Final when the row is written.
struct SemanticsRow {
    std::uint16_t semantics;
    mdToken method, association;
};

struct InterfaceImplRow {
    std::uint32_t type;
    mdToken iface;
};

struct GenericParamRow {
    mdToken owner;
    std::uint16_t number, flags;
    std::uint32_t name;
};

// The owner is a GenericParam token, and that table is sorted too, so its final row is known only
// after the generic parameters are planned.
struct ConstraintRow {
    mdToken owner, constraint;
};

struct ExportedTypeRow {
    DWORD flags;
    std::uint32_t typeDefId, name, ns;
    mdToken implementation;
};

struct AssemblyRow {
    AssemblyVersion version;
    DWORD flags;
    std::uint32_t name, publicKey, culture;
};

struct TypeRefRow {
    mdToken scope;
    std::uint32_t name, ns;
};

// The row is kept as a token as added and translated when the override is applied, so an override
// follows its row to wherever the row is moved.
struct ColumnOverride {
    mdToken row;
    std::size_t column;
    std::uint32_t value;
};

// Rows grouped by owner: order[position] is the index added, first[owner] the position of the
// owner's first row, rowOf[index added] the row written.
struct Grouping {
    // Positions count from 0 and rows from 1. first has one entry past the last owner, so
    // first[owner + 1] - first[owner] is the length of a run for the last owner too.
    std::vector<std::uint32_t> order, first, rowOf;
};

// Rows sorted by a key: order[position] is the index added, rowOf[index added] the row written.
struct Ordering {
    std::vector<std::uint32_t> order, rowOf;
};

// A fixed value, so the module's identifier does not change from one run to the next.
constexpr std::uint8_t kModuleVersionId[16] = {0x4F, 0x72, 0x76, 0x65, 0x6E, 0x64, 0x61, 0x6C,
                                               0x54, 0x65, 0x73, 0x74, 0x49, 0x6D, 0x61, 0x67};
constexpr std::uint32_t kSha1 = 0x8004;
constexpr std::uint32_t kSortedBit = 1;

// The tables whose rows must be ordered by their key column.
constexpr std::uint64_t kSortedTables = 0x000016003301FA00;

// The one is widened to 64 bits before the shift, since table numbers go above 31.
std::uint64_t BitOf(Table table) { return std::uint64_t{kSortedBit} << TableNumber(table); }

// Works for rows with an owner member. Parameters name a method instead, so MakePlan builds their
// list of owners itself.
template <typename Row>
std::vector<std::uint32_t> OwnersOf(const std::vector<Row>& rows)
{
    std::vector<std::uint32_t> owners;
    owners.reserve(rows.size());
    for (const auto& row : rows)
        owners.push_back(row.owner);
    return owners;
}

// Counting sort by owner row (1 to ownerCount): stable, and linear in the number of rows.
Grouping Group(const std::vector<std::uint32_t>& owners, std::size_t ownerCount, bool keepRowsInOrder)
{
    Grouping g;
    // Counts are stored one place late, at owner + 1, so that the running sum leaves each owner's
    // start at its own index. For owners {2, 1, 2} and two types, first becomes {0, 0, 1, 3}: type
    // 1 starts at position 0, type 2 at 1, and 3 is the end.
    g.first.assign(ownerCount + 2, 0);
    for (const auto owner : owners)
        ++g.first[owner + 1];
    for (std::size_t t = 2; t < g.first.size(); ++t)
        g.first[t] += g.first[t - 1];
    // The placing loop advances these starts, so it works on a copy; first must keep the real
    // starts for the list columns. For owners {2, 1, 2} the order becomes {1, 0, 2}.
    auto next = g.first;
    g.order.resize(owners.size());
    for (std::uint32_t i = 0; i < owners.size(); ++i)
        g.order[next[owners[i]]++] = i;
    g.rowOf.resize(owners.size());
    // Grouped writing gives rowOf {2, 1, 3} for the order {1, 0, 2}. When rows stay in the order
    // added it is {1, 2, 3}, and order then serves to fill the Ptr table.
    for (std::uint32_t p = 0; p < g.order.size(); ++p)
        g.rowOf[keepRowsInOrder ? p : g.order[p]] = p + 1;
    return g;
}

// Stable, so that rows of equal key keep the order they were added in.
Ordering SortBy(const std::vector<std::uint64_t>& keys, bool keepOrder = false)
{
    // Keys {5, 3, 5} give the order {1, 0, 2} and rowOf {2, 1, 3}. With keepOrder both describe
    // the rows as they were added.
    Ordering o;
    o.order.resize(keys.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        o.order[i] = i;
    if (!keepOrder)
        std::stable_sort(o.order.begin(), o.order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    o.rowOf.resize(keys.size());
    for (std::uint32_t p = 0; p < keys.size(); ++p)
        o.rowOf[o.order[p]] = p + 1;
    return o;
}

// Call it after the row has been pushed: rows count from 1, so the new size is the number of the
// last row.
template <typename Row>
mdToken LastRow(Table table, const std::vector<Row>& rows)
{
    return TokenOf(table, static_cast<std::uint32_t>(rows.size()));
}

} // namespace

struct ImageWriter::State {
    StringHeapBuilder strings;
    BlobHeapBuilder blobs;
    // The user string heap starts with a zero byte like the string and blob heaps. The GUID heap
    // starts empty, because it is indexed by 16-byte entry counted from 1 and not by byte offset.
    HeapBuilder userStrings{1};
    HeapBuilder guids{0};

    std::uint32_t moduleName = 0, mvid = 0;
    std::vector<AssemblyRow> assemblies, assemblyRefs;
    std::vector<std::uint32_t> moduleRefs, typeSpecs;
    std::vector<TypeRefRow> typeRefs;
    std::vector<TypeDefRow> typeDefs;
    std::vector<MemberRow> fields, methods, properties;
    std::vector<EventRow> events;
    std::vector<ParamRow> params;
    std::vector<MemberRefRow> memberRefs;
    std::vector<AttributeRow> attributes;
    std::vector<ConstantRow> constants;
    std::vector<SemanticsRow> semantics;
    std::vector<InterfaceImplRow> interfaceImpls;
    std::vector<GenericParamRow> genericParams;
    std::vector<ConstraintRow> constraints;
    std::vector<ExportedTypeRow> exportedTypes;
    // Row numbers of the nested and the enclosing type, in that order. NestedClass returns no
    // token, so nothing needs to be told where such a row ends up.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nestedClasses;

    // Cells the caller has already encoded. They are copied into the image without any token
    // translation.
    TableRows rawRows;
    std::vector<ColumnOverride> overrides;
    std::uint8_t forcedHeapSizes = 0;
    // Empty means that the mask is worked out when building. A mask of 0 set by the caller is a
    // value of its own and is used as it stands.
    std::optional<std::uint64_t> sorted;
    bool keepAttributeOrder = false, uncompressed = false, pe32Plus = false;

    // Where Build puts the rows it moves.
    struct Plan {
        // The groupings hold members that belong to an owner's run, and the orderings hold tables
        // sorted by a key. Each is filled by one step of MakePlan and is empty before it.
        Grouping fields, methods, properties, events, params;
        Ordering interfaceImpls, genericParams, constraints, constants, semantics, attributes;

        // A null result means that the plan does not move the table. A table added to the plan
        // needs a case here too, or tokens to its rows would keep their old numbers.
        const std::vector<std::uint32_t>* RowsOf(Table table) const
        {
            switch (table) {
            case Table::Field: return &fields.rowOf;
            case Table::MethodDef: return &methods.rowOf;
            case Table::Property: return &properties.rowOf;
            case Table::Event: return &events.rowOf;
            case Table::Param: return &params.rowOf;
            case Table::InterfaceImpl: return &interfaceImpls.rowOf;
            case Table::GenericParam: return &genericParams.rowOf;
            case Table::GenericParamConstraint: return &constraints.rowOf;
            case Table::Constant: return &constants.rowOf;
            case Table::MethodSemantics: return &semantics.rowOf;
            case Table::CustomAttribute: return &attributes.rowOf;
            default: return nullptr;
            }
        }

        mdToken Final(mdToken token) const
        {
            const auto* rowOf = RowsOf(TableOf(token));
            const auto rid = RidFromToken(token);
            // Nil tokens and rows past the end come back unchanged, so a token that points nowhere
            // still does so in the image. With rowOf {2, 1, 3}, row 1 becomes row 2.
            if (rowOf == nullptr || rid == 0 || rid > rowOf->size())
                return token;
            return TokenOf(TableOf(token), (*rowOf)[rid - 1]);
        }
    };

    Plan MakePlan() const;
    TableRows Rows(const Plan& plan) const;
    std::uint32_t Owner(mdTypeDef owner) const;
    void RequireAdded(mdToken token, Table table, std::size_t added, const char* what) const;
};

// Each step sorts by keys that name rows moved by the steps before it.
ImageWriter::State::Plan ImageWriter::State::MakePlan() const
{
    // TypeDef rows are not moved, so the four member groupings can use the owner's row as it was
    // added. They have to come first, because the later keys refer to fields, methods, properties
    // and events.
    Plan plan;
    const auto typeCount = typeDefs.size();
    plan.fields = Group(OwnersOf(fields), typeCount, uncompressed);
    plan.methods = Group(OwnersOf(methods), typeCount, uncompressed);
    plan.properties = Group(OwnersOf(properties), typeCount, uncompressed);
    plan.events = Group(OwnersOf(events), typeCount, uncompressed);

    std::vector<std::uint32_t> methodRows;
    // Parameters are grouped by the written row of their method, so that their runs ascend in the
    // same order as the MethodDef rows that point at them.
    for (const auto& p : params)
        methodRows.push_back(plan.methods.rowOf[p.method - 1]);
    plan.params = Group(methodRows, methods.size(), uncompressed);

    const auto keysOf = [](const auto& rows, auto key) {
        std::vector<std::uint64_t> keys;
        keys.reserve(rows.size());
        for (const auto& row : rows)
            keys.push_back(key(row));
        return keys;
    };
    // Holds the plan by reference and so sees just the steps done so far. A key may be computed
    // only after the table it points to has been planned.
    const auto coded = [&](CodedIndex index, mdToken token) -> std::uint64_t {
        return EncodeCoded(index, plan.Final(token));
    };
    plan.interfaceImpls = SortBy(keysOf(interfaceImpls, [](const InterfaceImplRow& r) { return r.type; }));
    plan.genericParams = SortBy(keysOf(genericParams, [&](const GenericParamRow& r) {
        // The owner comes first and the parameter number breaks ties. The number has 16 bits, so
        // it fits below the shifted owner: a coded owner of 5 with number 1 gives 0x50001.
        return coded(CodedIndex::TypeOrMethodDef, r.owner) << 16 | r.number;
    }));
    // Needs the generic parameters' final rows, so it cannot be moved above the step before it.
    plan.constraints = SortBy(keysOf(constraints, [&](const ConstraintRow& r) {
        return std::uint64_t{RidFromToken(plan.Final(r.owner))};
    }));
    plan.constants = SortBy(keysOf(constants, [&](const ConstantRow& r) {
        return coded(CodedIndex::HasConstant, r.parent);
    }));
    plan.semantics = SortBy(keysOf(semantics, [&](const SemanticsRow& r) {
        return coded(CodedIndex::HasSemantics, r.association);
    }));
    // Attributes come last because their parents can be members, parameters, interface
    // implementations or generic parameters, all moved above. With keepAttributeOrder the keys are
    // still computed but do not change the order.
    plan.attributes = SortBy(keysOf(attributes, [&](const AttributeRow& r) {
        return coded(CodedIndex::HasCustomAttribute, r.parent);
    }), keepAttributeOrder);
    return plan;
}

// Fills each table from the rows as added, in the order the plan gives. Columns that point to
// tables the plan can move go through code or Final; columns encoded directly point to tables that
// keep their order.
TableRows ImageWriter::State::Rows(const Plan& plan) const
{
    TableRows rows;
    const auto code = [&](CodedIndex index, mdToken token) { return EncodeCoded(index, plan.Final(token)); };

    rows.Add(Table::Module, {0, moduleName, mvid, 0, 0});
    for (const auto& r : typeRefs)
        rows.Add(Table::TypeRef, {EncodeCoded(CodedIndex::ResolutionScope, r.scope), r.name, r.ns});
    // Runs from 1 because Grouping::first is indexed by owner row. Adding 1 to a start position
    // gives the first row of the run. A type without members gets the same start as the next type,
    // which is how an empty run is written.
    for (std::uint32_t t = 1; t <= typeDefs.size(); ++t) {
        const auto& r = typeDefs[t - 1];
        rows.Add(Table::TypeDef, {r.flags, r.name, r.ns, EncodeCoded(CodedIndex::TypeDefOrRef, r.extends),
                                  plan.fields.first[t] + 1, plan.methods.first[t] + 1});
    }

    // Without Ptr tables the rows are written grouped; with them, in the order added, and the Ptr
    // table lists them grouped.
    const auto writeGrouped = [&](Table ptrTable, const Grouping& g, auto writeRow) {
        // The Ptr rows hold row numbers counted from 1, hence index + 1. The member rows after
        // them must stay in the order added, which is what rowOf says in this mode.
        if (uncompressed) {
            for (const auto index : g.order)
                rows.Add(ptrTable, {index + 1});
            for (std::uint32_t i = 0; i < g.rowOf.size(); ++i)
                writeRow(i);
        } else {
            for (const auto index : g.order)
                writeRow(index);
        }
    };
    // A map row for each type that owns a run, in TypeDef order.
    const auto writeMap = [&](Table mapTable, const Grouping& g) {
        for (std::uint32_t t = 1; t <= typeDefs.size(); ++t)
            if (g.first[t + 1] != g.first[t])
                rows.Add(mapTable, {t, g.first[t] + 1});
    };
    writeGrouped(Table::FieldPtr, plan.fields, [&](std::uint32_t i) {
        rows.Add(Table::Field, {fields[i].flags, fields[i].name, fields[i].signature});
    });
    writeGrouped(Table::MethodPtr, plan.methods, [&](std::uint32_t i) {
        // params.first is indexed by the written method row, so the method's index as added is
        // translated first. Indexing by i would hand a method its neighbour's parameters whenever
        // grouping moved it.
        const auto paramList = plan.params.first[plan.methods.rowOf[i]] + 1;
        // The two leading zeros are the code address and the implementation flags: the methods
        // written here have no body.
        rows.Add(Table::MethodDef, {0, 0, methods[i].flags, methods[i].name, methods[i].signature, paramList});
    });
    writeGrouped(Table::ParamPtr, plan.params, [&](std::uint32_t i) {
        rows.Add(Table::Param, {params[i].flags, params[i].sequence, params[i].name});
    });
    // Written in the order SortBy gave; the type column is a plain TypeDef row and needs no
    // encoding.
    for (const auto index : plan.interfaceImpls.order) {
        const auto& r = interfaceImpls[index];
        rows.Add(Table::InterfaceImpl, {r.type, EncodeCoded(CodedIndex::TypeDefOrRef, r.iface)});
    }
    for (const auto& r : memberRefs)
        rows.Add(Table::MemberRef, {code(CodedIndex::MemberRefParent, r.parent), r.name, r.signature});
    for (const auto index : plan.constants.order) {
        const auto& r = constants[index];
        // The zero is the padding byte that follows the one-byte type.
        rows.Add(Table::Constant, {r.type, 0, code(CodedIndex::HasConstant, r.parent), r.value});
    }
    for (const auto index : plan.attributes.order) {
        const auto& r = attributes[index];
        rows.Add(Table::CustomAttribute, {code(CodedIndex::HasCustomAttribute, r.parent),
                                          code(CodedIndex::CustomAttributeType, r.constructor), r.value});
    }
    writeMap(Table::EventMap, plan.events);
    writeGrouped(Table::EventPtr, plan.events, [&](std::uint32_t i) {
        const auto& r = events[i];
        rows.Add(Table::Event, {r.flags, r.name, EncodeCoded(CodedIndex::TypeDefOrRef, r.type)});
    });
    writeMap(Table::PropertyMap, plan.properties);
    writeGrouped(Table::PropertyPtr, plan.properties, [&](std::uint32_t i) {
        rows.Add(Table::Property, {properties[i].flags, properties[i].name, properties[i].signature});
    });
    // The method column is a plain MethodDef row number, while the association can be an event or
    // a property and so is a coded index.
    for (const auto index : plan.semantics.order) {
        const auto& r = semantics[index];
        rows.Add(Table::MethodSemantics,
                 {r.semantics, RidFromToken(plan.Final(r.method)), code(CodedIndex::HasSemantics, r.association)});
    }
    for (const auto name : moduleRefs)
        rows.Add(Table::ModuleRef, {name});
    for (const auto signature : typeSpecs)
        rows.Add(Table::TypeSpec, {signature});
    // The column order differs from the member order of AssemblyRow: the public key comes before
    // the name. The same holds for the references below, whose last column, the hash value, is
    // left empty.
    for (const auto& r : assemblies)
        rows.Add(Table::Assembly, {kSha1, r.version.major, r.version.minor, r.version.build, r.version.revision,
                                   r.flags, r.publicKey, r.name, r.culture});
    for (const auto& r : assemblyRefs)
        rows.Add(Table::AssemblyRef, {r.version.major, r.version.minor, r.version.build, r.version.revision,
                                      r.flags, r.publicKey, r.name, r.culture, 0});
    // typeDefId is written as the caller gave it and is not translated.
    for (const auto& r : exportedTypes)
        rows.Add(Table::ExportedType, {r.flags, r.typeDefId, r.name, r.ns,
                                       EncodeCoded(CodedIndex::Implementation, r.implementation)});
    // Sorted by the nested type's row, as the table requires. The sort works on a copy because
    // this method must not change the State.
    auto nested = nestedClasses;
    std::stable_sort(nested.begin(), nested.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [inner, outer] : nested)
        rows.Add(Table::NestedClass, {inner, outer});
    for (const auto index : plan.genericParams.order) {
        const auto& r = genericParams[index];
        rows.Add(Table::GenericParam, {r.number, r.flags, code(CodedIndex::TypeOrMethodDef, r.owner), r.name});
    }
    for (const auto index : plan.constraints.order) {
        const auto& r = constraints[index];
        rows.Add(Table::GenericParamConstraint,
                 {RidFromToken(plan.Final(r.owner)), EncodeCoded(CodedIndex::TypeDefOrRef, r.constraint)});
    }

    // Raw rows may fill a table only if nothing above wrote to it. Mixing the two would shift row
    // numbers already handed out, so it throws instead.
    for (unsigned t = 0; t < kTableCount; ++t) {
        if (rawRows.rows[t] == 0)
            continue;
        if (rows.rows[t] != 0)
            throw std::logic_error(std::string("raw rows in ") + SchemaOf(static_cast<Table>(t)).name +
                                   ", a table the writer fills itself");
        rows.cells[t] = rawRows.cells[t];
        rows.rows[t] = rawRows.rows[t];
    }
    // Applied last so that an override wins over what the writer computed, and so that it can
    // reach raw rows as well. Of two overrides of one cell, the later call wins.
    for (const auto& o : overrides) {
        const auto row = plan.Final(o.row);
        rows.Cell(TableOf(row), RidFromToken(row), o.column) = o.value;
    }
    return rows;
}

// Turns the owner's token into the row number that member rows store, and throws if the type has
// not been added yet. Types must therefore be added before their members.
std::uint32_t ImageWriter::State::Owner(mdTypeDef owner) const
{
    RequireAdded(owner, Table::TypeDef, typeDefs.size(), "the owner of a member must be a TypeDef added before it");
    return RidFromToken(owner);
}

void ImageWriter::State::RequireAdded(mdToken token, Table table, std::size_t added, const char* what) const
{
    // Refuses a token of another table, a nil row and a row beyond those added so far. MakePlan
    // relies on this, since it uses the stored rows as vector indexes without checking them again.
    if (TableOf(token) != table || RidFromToken(token) == 0 || RidFromToken(token) > added)
        throw std::invalid_argument(what);
}

ImageWriter::ImageWriter() : m_state(std::make_unique<State>())
{
    m_state->moduleName = m_state->strings.Add("test.dll");
    // The first GUID lands at offset 0 and so gets index 0 / 16 + 1 = 1.
    m_state->mvid = m_state->guids.Append(kModuleVersionId) / 16 + 1;
    // The metadata format reserves the first TypeDef row for this pseudo type, so the caller's
    // first type is row 2.
    TypeDef(0, "", "<Module>");
}

// These are defined here because destroying or replacing a State needs its full definition. A
// writer that has been moved from has no State left and must not be used until another writer is
// assigned to it.
ImageWriter::~ImageWriter() = default;
ImageWriter::ImageWriter(ImageWriter&&) noexcept = default;
ImageWriter& ImageWriter::operator=(ImageWriter&&) noexcept = default;

std::uint32_t ImageWriter::String(std::string_view utf8Bytes) { return m_state->strings.Add(utf8Bytes); }

std::uint32_t ImageWriter::Blob(std::span<const std::uint8_t> bytes) { return m_state->blobs.Add(bytes); }

// Adds the bytes as they are, with no closing zero, length prefix or sharing. The result is a byte
// offset, except for GUIDs, where it is an index: bytes appended at offset 16 get 2. That index is
// exact as long as earlier appends were whole 16-byte entries.
std::uint32_t ImageWriter::RawHeapBytes(Heap heap, std::span<const std::uint8_t> bytes)
{
    switch (heap) {
    case Heap::Strings: return m_state->strings.Append(bytes);
    case Heap::UserStrings: return m_state->userStrings.Append(bytes);
    case Heap::Guid: return m_state->guids.Append(bytes) / 16 + 1;
    case Heap::Blob: return m_state->blobs.Append(bytes);
    }
    throw std::invalid_argument("unknown heap");
}

// Replaces the default name set by the constructor. The earlier string stays in the heap, so
// offsets already given out remain valid.
void ImageWriter::ModuleName(std::string_view name) { m_state->moduleName = String(name); }

// Each call adds a row, so calling it twice makes an image with two Assembly rows, and not calling
// it leaves the table empty.
mdAssembly ImageWriter::Assembly(std::string_view name, AssemblyVersion version, std::string_view culture)
{
    m_state->assemblies.push_back({version, 0, String(name), 0, String(culture)});
    return LastRow(Table::Assembly, m_state->assemblies);
}

mdAssemblyRef ImageWriter::AssemblyRef(std::string_view name, AssemblyVersion version,
                                       const std::vector<std::uint8_t>& publicKeyToken, std::string_view culture,
                                       DWORD flags)
{
    // An empty public key token or culture is stored as offset 0, the empty entry of its heap.
    m_state->assemblyRefs.push_back({version, flags, String(name), Blob(publicKeyToken), String(culture)});
    return LastRow(Table::AssemblyRef, m_state->assemblyRefs);
}

mdToken ImageWriter::ModuleRef(std::string_view name)
{
    m_state->moduleRefs.push_back(String(name));
    return TokenOf(Table::ModuleRef, static_cast<std::uint32_t>(m_state->moduleRefs.size()));
}

mdTypeRef ImageWriter::TypeRef(mdToken resolutionScope, std::string_view ns, std::string_view name)
{
    // The result is dropped; the call stands before the push so that, if encoding throws for this
    // token, it does so at the adding call and no row is left behind. The other adding methods do
    // the same.
    EncodeCoded(CodedIndex::ResolutionScope, resolutionScope);
    m_state->typeRefs.push_back({resolutionScope, String(name), String(ns)});
    return TokenOf(Table::TypeRef, static_cast<std::uint32_t>(m_state->typeRefs.size()));
}

mdTypeDef ImageWriter::TypeDef(DWORD flags, std::string_view ns, std::string_view name, mdToken extends)
{
    EncodeCoded(CodedIndex::TypeDefOrRef, extends);
    // Types are written in the order added, so the token returned here is already the final one.
    m_state->typeDefs.push_back({flags, String(name), String(ns), extends});
    return TokenOf(Table::TypeDef, static_cast<std::uint32_t>(m_state->typeDefs.size()));
}

mdToken ImageWriter::TypeSpec(const std::vector<std::uint8_t>& signature)
{
    m_state->typeSpecs.push_back(Blob(signature));
    return TokenOf(Table::TypeSpec, static_cast<std::uint32_t>(m_state->typeSpecs.size()));
}

mdToken ImageWriter::Field(mdTypeDef owner, std::string_view name, const std::vector<std::uint8_t>& signature,
                           std::uint16_t flags)
{
    // Braced lists are evaluated from left to right, so a bad owner throws before the name and
    // signature reach the heaps.
    m_state->fields.push_back({m_state->Owner(owner), flags, String(name), Blob(signature)});
    return TokenOf(Table::Field, static_cast<std::uint32_t>(m_state->fields.size()));
}

mdMethodDef ImageWriter::MethodDef(mdTypeDef owner, std::string_view name,
                                   const std::vector<std::uint8_t>& signature, std::uint16_t flags)
{
    // Members may be added for types in any mix. The token returned numbers the method as added,
    // and FinalToken tells where it ends up in the image.
    m_state->methods.push_back({m_state->Owner(owner), flags, String(name), Blob(signature)});
    return TokenOf(Table::MethodDef, static_cast<std::uint32_t>(m_state->methods.size()));
}

mdMemberRef ImageWriter::MemberRef(mdToken parent, std::string_view name, const std::vector<std::uint8_t>& signature)
{
    EncodeCoded(CodedIndex::MemberRefParent, parent);
    m_state->memberRefs.push_back({parent, String(name), Blob(signature)});
    return TokenOf(Table::MemberRef, static_cast<std::uint32_t>(m_state->memberRefs.size()));
}

mdProperty ImageWriter::Property(mdTypeDef owner, std::string_view name, const std::vector<std::uint8_t>& signature,
                                 std::uint16_t flags)
{
    // No PropertyMap row is made here: Rows derives the map from the owners, one row for each type
    // that has properties.
    m_state->properties.push_back({m_state->Owner(owner), flags, String(name), Blob(signature)});
    return TokenOf(Table::Property, static_cast<std::uint32_t>(m_state->properties.size()));
}

mdCustomAttribute ImageWriter::CustomAttribute(mdToken parent, mdToken constructor,
                                               const std::vector<std::uint8_t>& value)
{
    EncodeCoded(CodedIndex::HasCustomAttribute, parent);
    EncodeCoded(CodedIndex::CustomAttributeType, constructor);
    // The value blob is stored as given, without a check against the constructor's signature.
    m_state->attributes.push_back({parent, constructor, Blob(value)});
    return TokenOf(Table::CustomAttribute, static_cast<std::uint32_t>(m_state->attributes.size()));
}

mdToken ImageWriter::Param(mdMethodDef method, std::uint16_t sequence, std::string_view name, std::uint16_t flags)
{
    m_state->RequireAdded(method, Table::MethodDef, m_state->methods.size(),
                          "the owner of a parameter must be a MethodDef added before it");
    // Parameters of one method keep the order in which they were added; the sequence number is
    // written but not used for sorting.
    m_state->params.push_back({RidFromToken(method), flags, sequence, String(name)});
    return LastRow(Table::Param, m_state->params);
}

mdToken ImageWriter::Event(mdTypeDef owner, std::string_view name, mdToken eventType, std::uint16_t flags)
{
    EncodeCoded(CodedIndex::TypeDefOrRef, eventType);
    m_state->events.push_back({m_state->Owner(owner), flags, String(name), eventType});
    return LastRow(Table::Event, m_state->events);
}

mdToken ImageWriter::MethodSemantics(std::uint16_t semantics, mdMethodDef method, mdToken association)
{
    // The method has to exist already, whereas the association is passed to the encoder alone and
    // is not checked against the rows added.
    m_state->RequireAdded(method, Table::MethodDef, m_state->methods.size(),
                          "the method of a semantics row must be a MethodDef added before it");
    EncodeCoded(CodedIndex::HasSemantics, association);
    m_state->semantics.push_back({semantics, method, association});
    return LastRow(Table::MethodSemantics, m_state->semantics);
}

mdToken ImageWriter::Constant(mdToken parent, std::uint8_t elementType, const std::vector<std::uint8_t>& value)
{
    EncodeCoded(CodedIndex::HasConstant, parent);
    // The value bytes are stored as they are; whether they fit the element type is up to the
    // caller.
    m_state->constants.push_back({elementType, parent, Blob(value)});
    return LastRow(Table::Constant, m_state->constants);
}

mdToken ImageWriter::InterfaceImpl(mdTypeDef type, mdToken iface)
{
    EncodeCoded(CodedIndex::TypeDefOrRef, iface);
    // Rows are sorted by type alone, so the interfaces of one type stay in the order added.
    m_state->interfaceImpls.push_back({m_state->Owner(type), iface});
    return LastRow(Table::InterfaceImpl, m_state->interfaceImpls);
}

mdToken ImageWriter::GenericParam(mdToken owner, std::uint16_t number, std::string_view name, std::uint16_t flags)
{
    EncodeCoded(CodedIndex::TypeOrMethodDef, owner);
    // The number takes part in the sort, so the parameters of one owner can be added in any order
    // and are still written by number.
    m_state->genericParams.push_back({owner, number, flags, String(name)});
    return LastRow(Table::GenericParam, m_state->genericParams);
}

mdToken ImageWriter::GenericParamConstraint(mdToken genericParam, mdToken constraint)
{
    // The parameter must have been added before, because its final row becomes both the sort key
    // and the owner column.
    m_state->RequireAdded(genericParam, Table::GenericParam, m_state->genericParams.size(),
                          "the owner of a constraint must be a GenericParam added before it");
    EncodeCoded(CodedIndex::TypeDefOrRef, constraint);
    m_state->constraints.push_back({genericParam, constraint});
    return LastRow(Table::GenericParamConstraint, m_state->constraints);
}

mdToken ImageWriter::ExportedType(DWORD flags, std::string_view ns, std::string_view name, mdToken implementation,
                                  std::uint32_t typeDefId)
{
    EncodeCoded(CodedIndex::Implementation, implementation);
    m_state->exportedTypes.push_back({flags, typeDefId, String(name), String(ns), implementation});
    return LastRow(Table::ExportedType, m_state->exportedTypes);
}

void ImageWriter::NestedClass(mdTypeDef nested, mdTypeDef enclosing)
{
    // Both types are checked before the pair is stored, so the enclosing type must also have been
    // added by now.
    m_state->nestedClasses.emplace_back(m_state->Owner(nested), m_state->Owner(enclosing));
}

mdMemberRef ImageWriter::AttributeConstructor(mdToken scope, std::string_view ns, std::string_view name,
                                              const std::vector<std::uint8_t>& ctorSig)
{
    // Each call adds a new TypeRef and a new MemberRef, even for the same attribute; only the heap
    // entries are shared. Keep the returned token to use one constructor for several attributes.
    return MemberRef(TypeRef(scope, ns, name), ".ctor", ctorSig);
}

mdToken ImageWriter::RawRow(Table table, std::vector<std::uint32_t> columns)
{
    // The count is checked because cells lie one after another without row marks, so a short row
    // would shift the columns of those after it. A clash with the writer's own rows shows up
    // later, in Rows.
    if (columns.size() != SchemaOf(table).columns.size())
        throw std::invalid_argument(std::string("wrong column count for ") + SchemaOf(table).name);
    auto& raw = m_state->rawRows;
    raw.cells[TableNumber(table)].insert(raw.cells[TableNumber(table)].end(), columns.begin(), columns.end());
    return TokenOf(table, ++raw.rows[TableNumber(table)]);
}

void ImageWriter::SetColumn(mdToken row, std::string_view column, std::uint32_t rawValue)
{
    // The column name is checked at once, while the row itself is looked up when building. The
    // value is written raw, so a token or row number in it is not translated.
    const auto index = ColumnIndex(TableOf(row), column);
    if (index < 0)
        throw std::invalid_argument("no column " + std::string(column) + " in " + SchemaOf(TableOf(row)).name);
    m_state->overrides.push_back({row, static_cast<std::size_t>(index), rawValue});
}

// Flags add up over several calls and are joined with what the heap sizes demand, so a heap's
// indexes can be widened this way but not narrowed.
void ImageWriter::ForceHeapSizes(std::uint8_t heapSizesFlags) { m_state->forcedHeapSizes |= heapSizesFlags; }
void ImageWriter::SetSortedMask(std::uint64_t sorted) { m_state->sorted = sorted; }
void ImageWriter::KeepCustomAttributeOrder() { m_state->keepAttributeOrder = true; }
void ImageWriter::UseUncompressedTables() { m_state->uncompressed = true; }
void ImageWriter::UsePe32Plus() { m_state->pe32Plus = true; }

// Makes a whole new plan for each call. The answer holds for the rows added so far: a later member
// of an earlier type can move the row again.
mdToken ImageWriter::FinalToken(mdToken added) const { return m_state->MakePlan().Final(added); }

std::vector<std::uint8_t> ImageWriter::Build() const { return BuildWithLayout().bytes; }

BuiltImage ImageWriter::BuildWithLayout() const
{
    const auto& s = *m_state;
    const auto rows = s.Rows(s.MakePlan());

    // Widths are chosen by the padded size. A heap of 0xFFFD bytes pads to 0x10000 and gets wide
    // indexes, while one of 0xFFFC bytes stays narrow.
    const auto paddedSize = [](const HeapBuilder& heap) { return AlignUp(heap.Size(), 4); };
    std::uint8_t heapSizes = s.forcedHeapSizes;
    if (paddedSize(s.strings) >= 0x10000)
        heapSizes |= kWideStrings;
    if (paddedSize(s.guids) >= 0x10000)
        heapSizes |= kWideGuids;
    if (paddedSize(s.blobs) >= 0x10000)
        heapSizes |= kWideBlobs;
    // A mask set by the caller replaces the default entirely. Otherwise the CustomAttribute bit is
    // cleared when attributes keep their order, because a reader may search a table marked as
    // sorted by halving it.
    auto sorted = s.sorted.value_or(kSortedTables & ~(s.keepAttributeOrder ? BitOf(Table::CustomAttribute) : 0));

    auto tables = WriteTablesStream(rows, heapSizes, sorted);
    // The tables stream has to stay first, since WriteImage takes the first stream for it. Its
    // name tells readers whether to expect Ptr tables: "#-" with them, "#~" without.
    const std::vector<Stream> streams = {
        {s.uncompressed ? "#-" : "#~", std::move(tables.bytes)},
        {"#Strings", s.strings.Bytes()},
        {"#US", s.userStrings.Bytes()},
        {"#GUID", s.guids.Bytes()},
        {"#Blob", s.blobs.Bytes()},
    };
    return WriteImage(streams, tables.tables, s.pe32Plus);
}

void ImageWriter::Save(const std::filesystem::path& path) const
{
    // The image is built before the file is opened, so a build that throws leaves an existing file
    // untouched.
    const auto bytes = Build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state as well, so this check also catches a path
    // that cannot be opened.
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace Orvendal::Testing
