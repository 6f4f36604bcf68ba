/*
 * Collects metadata rows and heap entries in the order a test adds them, then lays them out as a
 * complete PE image. The adding calls store rows in State with heap offsets already resolved but
 * references still held as tokens. At build time MakePlan works out where members and attributes
 * end up, Rows encodes the rows with those positions, merges raw rows and applies column
 * overrides, and BuildWithLayout chooses heap index widths and hands the result to
 * WriteTablesStream and WriteImage. Building does not change State, so a writer can be built,
 * extended and built again.
 */
#include "writer/ImageWriter.h"

#include "Emit.h"
#include "Heaps.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace Orvendal::Testing {
namespace {

// name and ns are #Strings offsets. Types are written in the order added, so extends is encoded
// without remapping.
struct TypeDefRow {
    DWORD flags;
    std::uint32_t name, ns;
    mdToken extends;
};

// A field, method or property: owned by a TypeDef (its row number) until Build groups them.
struct MemberRow {
    // Already validated by State::Owner; Group uses it as an index without checking it again.
    std::uint32_t owner;
    std::uint16_t flags;
    std::uint32_t name, signature;
};

// parent is the token as added. It may name a method that moves, so Rows maps it before encoding.
struct MemberRefRow {
    mdToken parent;
    std::uint32_t name, signature;
};

struct AttributeRow {
    mdToken parent, constructor;
    std::uint32_t value;
};

// Serves both Assembly and AssemblyRef rows. publicKey is a #Blob offset: 0 for an Assembly, the
// public key token for an AssemblyRef.
struct AssemblyRow {
    AssemblyVersion version;
    std::uint32_t name, publicKey;
};

struct TypeRefRow {
    mdToken scope;
    std::uint32_t name, ns;
};

// row is the token as added and is mapped to its final row only when the override is applied;
// value goes in without any encoding.
struct ColumnOverride {
    mdToken row;
    std::size_t column;
    std::uint32_t value;
};

// Members grouped by owner: order[position] is the index added, first[type] the position of the
// type's first member, rowOf[index added] the row written.
struct Grouping {
    std::vector<std::uint32_t> order, first, rowOf;
};

// Fixed rather than generated, so the module's GUID does not differ between builds.
constexpr std::uint8_t kModuleVersionId[16] = {0x4F, 0x72, 0x76, 0x65, 0x6E, 0x64, 0x61, 0x6C,
                                               0x54, 0x65, 0x73, 0x74, 0x49, 0x6D, 0x61, 0x67};
constexpr std::uint32_t kSha1 = 0x8004;
constexpr std::uint32_t kSortedBit = 1;

// The tables whose rows must be ordered by their key column.
constexpr std::uint64_t kSortedTables = 0x000016003301FA00;

// The bit is widened to 64 bits before the shift because table numbers go past 31: NestedClass is
// 41.
std::uint64_t BitOf(Table table) { return std::uint64_t{kSortedBit} << TableNumber(table); }

// Counting sort by owner: stable, and linear in the number of members.
Grouping Group(const std::vector<MemberRow>& members, std::size_t typeCount, bool keepRowsInOrder)
{
    Grouping g;
    // Two extra slots: owners count from 1, and first[typeCount + 1] ends up as the total, so
    // first[t + 1] is a valid end for the last type too. Owners 3, 2, 3, 2 among three types give
    // first[2] = 0, first[3] = 2, first[4] = 4, then order = {1, 3, 0, 2} and rowOf = {3, 1, 4,
    // 2}.
    g.first.assign(typeCount + 2, 0);
    for (const auto& member : members)
        ++g.first[member.owner + 1];
    for (std::size_t t = 2; t < g.first.size(); ++t)
        g.first[t] += g.first[t - 1];
    // A copy, because filling order advances each type's position while first has to keep the
    // starts.
    auto next = g.first;
    g.order.resize(members.size());
    for (std::uint32_t i = 0; i < members.size(); ++i)
        g.order[next[members[i].owner]++] = i;
    g.rowOf.resize(members.size());
    // When rows stay in the order added, the member at index p is simply row p + 1; only order
    // then carries the grouping.
    for (std::uint32_t p = 0; p < g.order.size(); ++p)
        g.rowOf[keepRowsInOrder ? p : g.order[p]] = p + 1;
    return g;
}

// Tokens of another table, nil tokens and rows past the end come back unchanged, so deliberately
// odd references survive.
mdToken Remap(mdToken token, Table table, const std::vector<std::uint32_t>& rowOf)
{
    const auto rid = RidFromToken(token);
    if (TableOf(token) != table || rid == 0 || rid > rowOf.size())
        return token;
    return TokenOf(table, rowOf[rid - 1]);
}

} // namespace

struct ImageWriter::State {
    StringHeapBuilder strings;
    BlobHeapBuilder blobs;
    HeapBuilder userStrings{1};
    HeapBuilder guids{0};

    std::uint32_t moduleName = 0, mvid = 0;
    std::vector<AssemblyRow> assemblies, assemblyRefs;
    std::vector<std::uint32_t> moduleRefs, typeSpecs;
    std::vector<TypeRefRow> typeRefs;
    std::vector<TypeDefRow> typeDefs;
    std::vector<MemberRow> fields, methods, properties;
    std::vector<MemberRefRow> memberRefs;
    std::vector<AttributeRow> attributes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nestedClasses;

    TableRows rawRows;
    std::vector<ColumnOverride> overrides;
    std::uint8_t forcedHeapSizes = 0;
    // Optional so that an explicit mask of 0 can be told from no mask at all.
    std::optional<std::uint64_t> sorted;
    bool keepAttributeOrder = false, uncompressed = false, pe32Plus = false;

    // Where Build puts the rows it moves.
    struct Plan {
        Grouping fields, methods, properties;
        std::vector<std::uint32_t> attributeOrder, attributeRowOf;

        // Each Remap touches one table and returns a token of that same table, so no token is
        // moved twice and the order of the four steps does not matter.
        mdToken Final(mdToken token) const
        {
            token = Remap(token, Table::Field, fields.rowOf);
            token = Remap(token, Table::MethodDef, methods.rowOf);
            token = Remap(token, Table::Property, properties.rowOf);
            return Remap(token, Table::CustomAttribute, attributeRowOf);
        }
    };

    Plan MakePlan() const;
    TableRows Rows(const Plan& plan) const;
    std::uint32_t Owner(mdTypeDef owner) const;
};

// The members have to be grouped before the attributes are sorted: an attribute's key is its
// encoded parent, and that parent may be a member whose row has just moved.
ImageWriter::State::Plan ImageWriter::State::MakePlan() const
{
    Plan plan;
    plan.fields = Group(fields, typeDefs.size(), uncompressed);
    plan.methods = Group(methods, typeDefs.size(), uncompressed);
    plan.properties = Group(properties, typeDefs.size(), uncompressed);

    std::vector<std::uint32_t> keys(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i)
        keys[i] = EncodeCoded(CodedIndex::HasCustomAttribute, plan.Final(attributes[i].parent));
    plan.attributeOrder.resize(attributes.size());
    for (std::uint32_t i = 0; i < attributes.size(); ++i)
        plan.attributeOrder[i] = i;
    // Stable, so several attributes on one parent keep the order in which they were added.
    if (!keepAttributeOrder)
        std::stable_sort(plan.attributeOrder.begin(), plan.attributeOrder.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    plan.attributeRowOf.resize(attributes.size());
    for (std::uint32_t p = 0; p < attributes.size(); ++p)
        plan.attributeRowOf[plan.attributeOrder[p]] = p + 1;
    return plan;
}

// Turns the collected rows into raw column values. The order of rows within a table is the order
// of the Add calls; raw rows come next and overrides last, so an override can also change a raw
// row.
TableRows ImageWriter::State::Rows(const Plan& plan) const
{
    TableRows rows;
    rows.Add(Table::Module, {0, moduleName, mvid, 0, 0});
    for (const auto& r : typeRefs)
        rows.Add(Table::TypeRef, {EncodeCoded(CodedIndex::ResolutionScope, r.scope), r.name, r.ns});
    for (std::uint32_t t = 1; t <= typeDefs.size(); ++t) {
        const auto& r = typeDefs[t - 1];
        // List columns are 1-based starts into the grouped members. A type without members gets
        // the start of the next type's run, which makes its own run empty. With Ptr tables the
        // same number indexes the Ptr table instead.
        rows.Add(Table::TypeDef, {r.flags, r.name, r.ns, EncodeCoded(CodedIndex::TypeDefOrRef, r.extends),
                                  plan.fields.first[t] + 1, plan.methods.first[t] + 1});
    }

    // Without Ptr tables the members are written grouped; with them, in the order added, and the Ptr
    // table lists them grouped.
    const auto writeMembers = [&](Table ptrTable, const Grouping& g, auto writeRow) {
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
    writeMembers(Table::FieldPtr, plan.fields, [&](std::uint32_t i) {
        rows.Add(Table::Field, {fields[i].flags, fields[i].name, fields[i].signature});
    });
    writeMembers(Table::MethodPtr, plan.methods, [&](std::uint32_t i) {
        // The last column is ParamList: 1 is one past the end of an empty Param table, so the
        // methods have no parameters.
        rows.Add(Table::MethodDef, {0, 0, methods[i].flags, methods[i].name, methods[i].signature, 1});
    });
    for (const auto& r : memberRefs)
        rows.Add(Table::MemberRef,
                 {EncodeCoded(CodedIndex::MemberRefParent, plan.Final(r.parent)), r.name, r.signature});
    for (const auto index : plan.attributeOrder) {
        const auto& r = attributes[index];
        rows.Add(Table::CustomAttribute, {EncodeCoded(CodedIndex::HasCustomAttribute, plan.Final(r.parent)),
                                          EncodeCoded(CodedIndex::CustomAttributeType, plan.Final(r.constructor)),
                                          r.value});
    }
    const auto& first = plan.properties.first;
    // Only types that own a property get a row; equal neighbouring starts mean an empty run.
    for (std::uint32_t t = 1; t <= typeDefs.size(); ++t)
        if (first[t + 1] != first[t])
            rows.Add(Table::PropertyMap, {t, first[t] + 1});
    writeMembers(Table::PropertyPtr, plan.properties, [&](std::uint32_t i) {
        rows.Add(Table::Property, {properties[i].flags, properties[i].name, properties[i].signature});
    });
    for (const auto name : moduleRefs)
        rows.Add(Table::ModuleRef, {name});
    for (const auto signature : typeSpecs)
        rows.Add(Table::TypeSpec, {signature});
    for (const auto& r : assemblies)
        rows.Add(Table::Assembly, {kSha1, r.version.major, r.version.minor, r.version.build, r.version.revision, 0,
                                   r.publicKey, r.name, 0});
    for (const auto& r : assemblyRefs)
        rows.Add(Table::AssemblyRef, {r.version.major, r.version.minor, r.version.build, r.version.revision, 0,
                                      r.publicKey, r.name, 0, 0});
    // Sorted on a copy because this method is const. Types never move, so the stored row numbers
    // are already final.
    auto nested = nestedClasses;
    std::stable_sort(nested.begin(), nested.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [inner, outer] : nested)
        rows.Add(Table::NestedClass, {inner, outer});

    for (unsigned t = 0; t < kTableCount; ++t) {
        if (rawRows.rows[t] == 0)
            continue;
        // Module and TypeDef always hold a row by now, so raw rows for those two are refused at
        // every build.
        if (rows.rows[t] != 0)
            throw std::logic_error(std::string("raw rows in ") + SchemaOf(static_cast<Table>(t)).name +
                                   ", a table the writer fills itself");
        rows.cells[t] = rawRows.cells[t];
        rows.rows[t] = rawRows.rows[t];
    }
    // Applied in call order, so the last override of a cell wins. Rows are sorted already, which
    // lets a test overwrite a key column and leave the table out of order.
    for (const auto& o : overrides) {
        const auto row = plan.Final(o.row);
        rows.Cell(TableOf(row), RidFromToken(row), o.column) = o.value;
    }
    return rows;
}

// Guarantees a row between 1 and typeDefs.size(), the range Group needs for its indexing.
std::uint32_t ImageWriter::State::Owner(mdTypeDef owner) const
{
    if (TableOf(owner) != Table::TypeDef || RidFromToken(owner) == 0 || RidFromToken(owner) > typeDefs.size())
        throw std::invalid_argument("the owner of a member must be a TypeDef added before it");
    return RidFromToken(owner);
}

ImageWriter::ImageWriter() : m_state(std::make_unique<State>())
{
    m_state->moduleName = m_state->strings.Add("test.dll");
    // Append gives a byte offset, while #GUID indexes count 16-byte entries from 1: offset 0
    // becomes index 1.
    m_state->mvid = m_state->guids.Append(kModuleVersionId) / 16 + 1;
    TypeDef(0, "", "<Module>");
}

// Defined here, where State is complete, because unique_ptr needs that to delete it. A moved-from
// writer holds no State and can only be destroyed or assigned to.
ImageWriter::~ImageWriter() = default;
ImageWriter::ImageWriter(ImageWriter&&) noexcept = default;
ImageWriter& ImageWriter::operator=(ImageWriter&&) noexcept = default;

std::uint32_t ImageWriter::String(std::string_view utf8Bytes) { return m_state->strings.Add(utf8Bytes); }

std::uint32_t ImageWriter::Blob(std::span<const std::uint8_t> bytes) { return m_state->blobs.Add(bytes); }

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

void ImageWriter::ModuleName(std::string_view name) { m_state->moduleName = String(name); }

mdAssembly ImageWriter::Assembly(std::string_view name, AssemblyVersion version)
{
    m_state->assemblies.push_back({version, String(name), 0});
    return TokenOf(Table::Assembly, static_cast<std::uint32_t>(m_state->assemblies.size()));
}

mdAssemblyRef ImageWriter::AssemblyRef(std::string_view name, AssemblyVersion version,
                                       const std::vector<std::uint8_t>& publicKeyToken)
{
    m_state->assemblyRefs.push_back({version, String(name), Blob(publicKeyToken)});
    return TokenOf(Table::AssemblyRef, static_cast<std::uint32_t>(m_state->assemblyRefs.size()));
}

mdToken ImageWriter::ModuleRef(std::string_view name)
{
    m_state->moduleRefs.push_back(String(name));
    return TokenOf(Table::ModuleRef, static_cast<std::uint32_t>(m_state->moduleRefs.size()));
}

mdTypeRef ImageWriter::TypeRef(mdToken resolutionScope, std::string_view ns, std::string_view name)
{
    // Called only for its check; the result is dropped. A token the column cannot hold throws
    // before a string or row is added.
    EncodeCoded(CodedIndex::ResolutionScope, resolutionScope);
    m_state->typeRefs.push_back({resolutionScope, String(name), String(ns)});
    return TokenOf(Table::TypeRef, static_cast<std::uint32_t>(m_state->typeRefs.size()));
}

mdTypeDef ImageWriter::TypeDef(DWORD flags, std::string_view ns, std::string_view name, mdToken extends)
{
    EncodeCoded(CodedIndex::TypeDefOrRef, extends);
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
    // Braced initializers run left to right, so a bad owner throws before the name and signature
    // reach the heaps.
    m_state->fields.push_back({m_state->Owner(owner), flags, String(name), Blob(signature)});
    return TokenOf(Table::Field, static_cast<std::uint32_t>(m_state->fields.size()));
}

mdMethodDef ImageWriter::MethodDef(mdTypeDef owner, std::string_view name,
                                   const std::vector<std::uint8_t>& signature, std::uint16_t flags)
{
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
    m_state->properties.push_back({m_state->Owner(owner), flags, String(name), Blob(signature)});
    return TokenOf(Table::Property, static_cast<std::uint32_t>(m_state->properties.size()));
}

mdCustomAttribute ImageWriter::CustomAttribute(mdToken parent, mdToken constructor,
                                               const std::vector<std::uint8_t>& value)
{
    EncodeCoded(CodedIndex::HasCustomAttribute, parent);
    EncodeCoded(CodedIndex::CustomAttributeType, constructor);
    m_state->attributes.push_back({parent, constructor, Blob(value)});
    return TokenOf(Table::CustomAttribute, static_cast<std::uint32_t>(m_state->attributes.size()));
}

void ImageWriter::NestedClass(mdTypeDef nested, mdTypeDef enclosing)
{
    m_state->nestedClasses.emplace_back(m_state->Owner(nested), m_state->Owner(enclosing));
}

mdMemberRef ImageWriter::AttributeConstructor(mdToken scope, std::string_view ns, std::string_view name,
                                              const std::vector<std::uint8_t>& ctorSig)
{
    // Adds a new TypeRef and a new MemberRef on each call, even for the same class.
    return MemberRef(TypeRef(scope, ns, name), ".ctor", ctorSig);
}

mdToken ImageWriter::RawRow(Table table, std::vector<std::uint32_t> columns)
{
    if (columns.size() != SchemaOf(table).columns.size())
        throw std::invalid_argument(std::string("wrong column count for ") + SchemaOf(table).name);
    auto& raw = m_state->rawRows;
    raw.cells[TableNumber(table)].insert(raw.cells[TableNumber(table)].end(), columns.begin(), columns.end());
    return TokenOf(table, ++raw.rows[TableNumber(table)]);
}

void ImageWriter::SetColumn(mdToken row, std::string_view column, std::uint32_t rawValue)
{
    // The column name is checked here, but whether the value fits is known only at build time,
    // when index widths are settled.
    const auto index = ColumnIndex(TableOf(row), column);
    if (index < 0)
        throw std::invalid_argument("no column " + std::string(column) + " in " + SchemaOf(TableOf(row)).name);
    m_state->overrides.push_back({row, static_cast<std::size_t>(index), rawValue});
}

void ImageWriter::ForceHeapSizes(std::uint8_t heapSizesFlags) { m_state->forcedHeapSizes |= heapSizesFlags; }
void ImageWriter::SetSortedMask(std::uint64_t sorted) { m_state->sorted = sorted; }
void ImageWriter::KeepCustomAttributeOrder() { m_state->keepAttributeOrder = true; }
void ImageWriter::UseUncompressedTables() { m_state->uncompressed = true; }
void ImageWriter::UsePe32Plus() { m_state->pe32Plus = true; }

// Works out the whole plan on every call. The answer holds for the rows added so far: a later
// member of an earlier type can shift it.
mdToken ImageWriter::FinalToken(mdToken added) const { return m_state->MakePlan().Final(added); }

std::vector<std::uint8_t> ImageWriter::Build() const { return BuildWithLayout().bytes; }

BuiltImage ImageWriter::BuildWithLayout() const
{
    const auto& s = *m_state;
    const auto rows = s.Rows(s.MakePlan());

    // Widths go by the padded size: a #Strings heap of 0xFFFD bytes pads to 0x10000 and gets
    // 4-byte indexes.
    const auto paddedSize = [](const HeapBuilder& heap) { return AlignUp(heap.Size(), 4); };
    std::uint8_t heapSizes = s.forcedHeapSizes;
    if (paddedSize(s.strings) >= 0x10000)
        heapSizes |= kWideStrings;
    if (paddedSize(s.guids) >= 0x10000)
        heapSizes |= kWideGuids;
    if (paddedSize(s.blobs) >= 0x10000)
        heapSizes |= kWideBlobs;
    // An explicit mask wins outright. Otherwise keeping attribute order clears bit 12, turning the
    // low 0xFA00 of the mask into 0xEA00.
    auto sorted = s.sorted.value_or(kSortedTables & ~(s.keepAttributeOrder ? BitOf(Table::CustomAttribute) : 0));

    auto tables = WriteTablesStream(rows, heapSizes, sorted);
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
    // Built before the file is opened, so a build that throws leaves an existing file untouched. A
    // path that cannot be opened also ends in the throw below.
    const auto bytes = Build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace Orvendal::Testing
