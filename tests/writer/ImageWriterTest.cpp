// Checks of the writer's own output: the header chain a reader follows, index widths at the
// thresholds where they change, and where grouping and sorting put rows.
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/Guid.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/OpenScope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian reads through at(), so an offset past the end of the image throws instead of
// reading stray memory.
std::uint32_t U16(const Bytes& b, std::size_t at) { return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8; }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
// The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
std::uint64_t U64(const Bytes& b, std::size_t at) { return U32(b, at) | (std::uint64_t{U32(b, at + 4)} << 32); }

// Takes the cell's place and width from the layout, so a test can compare values without knowing
// whether a column came out narrow or wide. The row must be a final token; tokens of moved rows go
// through FinalToken first.
std::uint32_t ReadCell(const BuiltImage& image, mdToken row, std::string_view column)
{
    const auto at = image.layout.Cell(row, column);
    switch (image.layout.CellWidth(TableOf(row), column)) {
    // One byte wide columns exist too, such as the Type and Padding of a Constant row.
    case 1: return image.bytes.at(at);
    case 2: return U16(image.bytes, at);
    default: return U32(image.bytes, at);
    }
}

// The offset is relative to the #Strings heap, as stored in a cell. The string is read up to its
// zero terminator.
std::string ReadString(const BuiltImage& image, std::uint32_t offset)
{
    const auto& heap = image.layout.Stream("#Strings");
    EXPECT_LT(offset, heap.size);
    return reinterpret_cast<const char*>(image.bytes.data() + heap.offset + offset);
}

std::uint32_t Sorted(const BuiltImage& image, Table table)
{
    // The Sorted mask sits 16 bytes into the tables header, after 8 bytes of versions and heap
    // sizes and the 8-byte Valid mask. Bit n stands for table n.
    return (U64(image.bytes, image.layout.tablesHeader + 16) >> TableNumber(table)) & 1;
}

// An instance property (0x28) with no parameters and type string.
const std::vector<std::uint8_t> kStringProperty = {0x28, 0x00, ELEMENT_TYPE_STRING};
// An instance method (0x20) with no parameters that returns void.
const std::vector<std::uint8_t> kVoidMethod = {0x20, 0x00, ELEMENT_TYPE_VOID};
// An attribute value with nothing in it: the 0x0001 prolog in little-endian order, then a count of
// zero named arguments.
const std::vector<std::uint8_t> kNoArguments = {0x01, 0x00, 0x00, 0x00};

// The real reader on a built image, for what it can answer today.
class Opened {
public:
    explicit Opened(const Bytes& bytes)
    {
        EXPECT_EQ(S_OK, Reader::OpenScopeOnMemory(bytes, IID_IMetaDataImport, reinterpret_cast<IUnknown**>(&m_import)));
    }
    // The object owns one reference to the import interface; a copy would release it a second
    // time.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened()
    {
        // The pointer stays null if the open failed, and the failed expectation does not stop the
        // constructor.
        if (m_import != nullptr)
            m_import->Release();
    }

    // Collects every attribute on a token in batches of eight. A null handle starts the
    // enumeration, later calls continue it, and a nil type asks for attributes of any class. A
    // result other than S_OK or an empty batch ends the loop, after which the handle is closed.
    std::vector<mdToken> AttributesOn(mdToken owner) const
    {
        std::vector<mdToken> found;
        HCORENUM e = nullptr;
        mdToken batch[8];
        ULONG count = 0;
        while (m_import->EnumCustomAttributes(&e, owner, mdTokenNil, batch, 8, &count) == S_OK && count > 0)
            found.insert(found.end(), batch, batch + count);
        m_import->CloseEnum(e);
        return found;
    }

    // Starts from nil, so a call that leaves the parent unset shows up as a mismatch in the
    // caller's comparison.
    mdToken ParentOf(mdCustomAttribute attribute) const
    {
        mdToken parent = mdTokenNil;
        EXPECT_EQ(S_OK, m_import->GetCustomAttributeProps(attribute, &parent, nullptr, nullptr, nullptr));
        return parent;
    }

    mdTypeDef OwnerOfProperty(mdProperty property) const
    {
        mdTypeDef owner = mdTokenNil;
        EXPECT_EQ(S_OK,
                  m_import->GetPropertyProps(property, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
        return owner;
    }

    mdTypeDef OwnerOfMethod(mdMethodDef method) const
    {
        mdTypeDef owner = mdTokenNil;
        EXPECT_EQ(
            S_OK,
            m_import->GetMethodProps(method, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        return owner;
    }

private:
    IMetaDataImport* m_import = nullptr;
};

// The two header formats differ in where the data directories start: the 64-bit fields of PE32+
// push them from offset 96 to 112.
struct HeaderCase {
    const char* what;
    bool pe32Plus;
    std::uint32_t magic;
    std::uint32_t directoriesAt; // within the optional header
};

// Walks the image as a loader would, each step finding the next from bytes in the file, and
// compares every stop with the position the layout reports. Other tests rely on the layout to find
// cells, so a layout that disagreed with the bytes would undermine them all.
TEST(ImageWriter, HeaderChainLeadsToTheStreamsTheLayoutNames)
{
    const HeaderCase cases[] = {{"PE32", false, 0x10B, 96}, {"PE32+", true, 0x20B, 112}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        if (c.pe32Plus)
            w.UsePe32Plus();
        const auto type = w.TypeDef(tdPublic, "N", "T");
        w.Property(type, "P", kStringProperty);
        const auto image = w.BuildWithLayout();
        const auto& b = image.bytes;
        const auto& layout = image.layout;

        ASSERT_EQ(U16(b, 0), 0x5A4Du);
        // Offset 0x3C of the DOS header holds the file position of the PE signature.
        const auto pe = U32(b, 0x3C);
        EXPECT_EQ(pe, layout.peSignature);
        EXPECT_EQ(U32(b, pe), 0x00004550u);
        EXPECT_EQ(U16(b, pe + 4 + 2), 1u); // one section
        // The COFF header follows the 4-byte signature and is 20 bytes long; its field at 16 gives
        // the size of the optional header.
        const auto optionalSize = U16(b, pe + 4 + 16);
        const auto opt = pe + 4 + 20;
        EXPECT_EQ(opt, layout.optionalHeader);
        EXPECT_EQ(U16(b, opt), c.magic);
        // Section alignment, then file alignment on the next line. Both formats keep these at 32
        // and 36, since the wider image base of PE32+ takes the place of a field it drops.
        EXPECT_EQ(U32(b, opt + 32), 0x2000u);
        EXPECT_EQ(U32(b, opt + 36), 0x200u);
        // The directory count sits just before the directories: at 92 for PE32, at 108 for PE32+.
        EXPECT_EQ(U32(b, opt + c.directoriesAt - 4), 16u);
        // Sixteen directories of 8 bytes each give 96 + 128 = 224 bytes for PE32 and 112 + 128 =
        // 240 for PE32+.
        EXPECT_EQ(optionalSize, c.directoriesAt + 16 * 8);
        // Directory 14 is the CLI header: an RVA followed by a size, which is 72 bytes.
        const auto cliRva = U32(b, opt + c.directoriesAt + 14 * 8);
        EXPECT_EQ(U32(b, opt + c.directoriesAt + 14 * 8 + 4), 72u);

        const auto section = opt + optionalSize;
        EXPECT_EQ(section, layout.sectionHeaders);
        // The section header fields used here are the virtual size at 8, the RVA at 12, the raw
        // size at 16 and the file position at 20.
        const auto sectionRva = U32(b, section + 12);
        const auto rawSize = U32(b, section + 16);
        const auto rawAt = U32(b, section + 20);
        EXPECT_EQ(rawAt % 0x200, 0u);
        EXPECT_EQ(rawSize % 0x200, 0u);
        // The single section is the last thing in the file, so its end is the end of the image.
        EXPECT_EQ(b.size(), rawAt + rawSize);
        EXPECT_EQ(sectionRva % 0x2000, 0u);
        // Maps an RVA to a file position. One subtraction is enough because there is only one
        // section.
        const auto toOffset = [&](std::uint32_t rva) { return rva - sectionRva + rawAt; };

        const auto cli = toOffset(cliRva);
        EXPECT_EQ(cli, layout.cliHeader);
        EXPECT_EQ(U32(b, cli), 72u);
        // The CLI header holds the metadata's RVA at 8 and its size at 12.
        const auto root = toOffset(U32(b, cli + 8));
        const auto rootSize = U32(b, cli + 12);
        EXPECT_EQ(root, layout.metadataRoot);
        // Compared with the virtual size, not the raw size, so the metadata has to lie within the
        // section's real contents and not in its file padding.
        EXPECT_LE(root + rootSize, rawAt + U32(b, section + 8));
        ASSERT_EQ(U32(b, root), 0x424A5342u);
        const auto versionLength = U32(b, root + 12);
        EXPECT_EQ(versionLength % 4, 0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(&b[root + 16]), "v4.0.30319");

        // Skips the 16 fixed bytes of the root, the version string, and 4 bytes of flags and
        // stream count. The count is the last two of those, hence at - 2 below.
        auto at = root + 16 + versionLength + 4;
        const char* names[] = {"#~", "#Strings", "#US", "#GUID", "#Blob"};
        ASSERT_EQ(U16(b, at - 2), 5u);
        for (const auto* name : names) {
            SCOPED_TRACE(name);
            const auto& stream = layout.Stream(name);
            EXPECT_EQ(stream.headerOffset, at);
            // Stream offsets in the headers count from the metadata root, while the layout's count
            // from the start of the file.
            EXPECT_EQ(root + U32(b, at), stream.offset);
            EXPECT_EQ(U32(b, at + 4), stream.size);
            EXPECT_EQ(stream.size % 4, 0u);
            EXPECT_LE(U32(b, at) + stream.size, rootSize);
            EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 8]), name);
            // A stream header is 8 bytes plus the name with its terminator, rounded up to 4: "#~"
            // takes 4 bytes, "#GUID" takes 8 and "#Strings" takes 12.
            at += 8 + ((static_cast<std::uint32_t>(std::strlen(name)) + 4) & ~3u);
        }

        // The row counts follow Valid in table order, and the rows fit in the stream.
        const auto tables = layout.tablesHeader;
        const auto valid = U64(b, tables + 8);
        // Only tables with rows have a count, so countAt moves on only for those, and rowBytes
        // adds up the rows passed so far.
        auto countAt = tables + 24;
        std::uint32_t rowBytes = 0;
        for (unsigned t = 0; t < kTableCount; ++t) {
            const auto& table = layout.tables[t];
            EXPECT_EQ((valid >> t) & 1, table.rows != 0 ? 1u : 0u) << "table " << t;
            if (table.rows == 0)
                continue;
            EXPECT_EQ(table.rowCountOffset, countAt);
            EXPECT_EQ(U32(b, countAt), table.rows);
            // Rows start after the 24-byte header and one 4-byte count per present table. Here
            // Module, TypeDef, PropertyMap and Property are present, so the first row lies at
            // tables + 40.
            EXPECT_EQ(table.offset, tables + 24 + 4 * static_cast<std::uint32_t>(std::popcount(valid)) + rowBytes);
            countAt += 4;
            rowBytes += table.rows * table.rowSize;
        }
        // No bit may be set beyond the tables the writer knows.
        EXPECT_EQ(valid >> kTableCount, 0u);
        EXPECT_LE(countAt - tables + rowBytes, layout.Stream("#~").size);
        EXPECT_EQ(layout.Of(Table::PropertyMap).rows, 1u);
        EXPECT_EQ(ReadString(image, ReadCell(image, type, "TypeName")), "T");
    }
}

// Row counts of the image, each table's rows in all: <Module> is one TypeDef, the attribute class one TypeRef.
struct WidthCase {
    const char* what;
    std::uint32_t typeDefRows, typeRefRows, propertyRows;
    Table table;
    const char* column;
    std::uint32_t width;
};

// Each index is narrow while every table it can name has fewer rows than its 16 bits can count.
TEST(ImageWriter, IndexWidthsChangeAtTheirThresholds)
{
    // A coded index spends low bits on a tag, which lowers its threshold. HasCustomAttribute uses
    // 5 tag bits, leaving 11 for the row, so it widens at 2048 rows; TypeDefOrRef and
    // ResolutionScope use 2, so they widen at 16384. A plain index has all 16 bits and widens at
    // 65536. The cases sit directly on either side of these limits.
    const WidthCase cases[] = {
        {"HasCustomAttribute below 2^11 TypeDefs", 2047, 1, 1, Table::CustomAttribute, "Parent", 2},
        {"HasCustomAttribute at 2^11 TypeDefs", 2048, 1, 1, Table::CustomAttribute, "Parent", 4},
        {"TypeDefOrRef below 2^14 TypeRefs", 2, 16383, 1, Table::TypeDef, "Extends", 2},
        {"TypeDefOrRef at 2^14 TypeRefs", 2, 16384, 1, Table::TypeDef, "Extends", 4},
        {"ResolutionScope at 2^14 TypeRefs", 2, 16384, 1, Table::TypeRef, "ResolutionScope", 4},
        {"Property index below 2^16 rows", 2, 1, 65535, Table::PropertyMap, "PropertyList", 2},
        {"Property index at 2^16 rows", 2, 1, 65536, Table::PropertyMap, "PropertyList", 4},
        {"TypeDef index below 2^16 rows", 65535, 1, 1, Table::PropertyMap, "Parent", 2},
        {"TypeDef index at 2^16 rows", 65536, 1, 1, Table::PropertyMap, "Parent", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        const auto scope = w.AssemblyRef("lib");
        mdTypeRef lastRef = mdTokenNil;
        // Starts at 1 because AttributeConstructor adds the last TypeRef below. With a count of 1
        // nothing is added here and lastRef stays nil.
        for (std::uint32_t i = 1; i < c.typeRefRows; ++i)
            lastRef = w.TypeRef(scope, "N", "R");
        mdTypeDef last = mdTokenNil;
        // Starts at 1 because <Module> already holds the first row. Every case asks for at least
        // two rows, so last is a real type by the time it owns properties.
        for (std::uint32_t i = 1; i < c.typeDefRows; ++i)
            last = w.TypeDef(tdPublic, "N", "T", lastRef);
        mdProperty lastProperty = mdTokenNil;
        for (std::uint32_t i = 0; i < c.propertyRows; ++i)
            lastProperty = w.Property(last, "P", kStringProperty);
        const auto ctor = w.AttributeConstructor(scope, "N", "A");
        w.CustomAttribute(last, ctor, {0x01, 0x00, 0x00, 0x00});
        const auto image = w.BuildWithLayout();

        // The width depends on the row counts, not on the values stored: with 16384 TypeRefs,
        // Extends holds (16383 << 2) | 1 = 65533, which would fit in 2 bytes, yet the column is 4
        // wide.
        EXPECT_EQ(image.layout.CellWidth(c.table, c.column), c.width);
        // The widest values land whole.
        const auto attribute = TokenOf(Table::CustomAttribute, 1);
        // Tag 3 is a TypeDef. Row 2047 gives 65507, which still fits in 16 bits; row 2048 gives
        // 65539, which does not.
        EXPECT_EQ(ReadCell(image, attribute, "Parent"), (RidFromToken(last) << 5) | 3);
        // A nil base type is stored as 0; otherwise tag 1 marks a TypeRef.
        EXPECT_EQ(ReadCell(image, last, "Extends"), lastRef == mdTokenNil ? 0 : (RidFromToken(lastRef) << 2) | 1);
        const auto map = TokenOf(Table::PropertyMap, 1);
        EXPECT_EQ(ReadCell(image, map, "Parent"), RidFromToken(last));
        // One type owns every property, so there is a single run starting at row 1, and the
        // property tokens need no mapping.
        EXPECT_EQ(ReadCell(image, map, "PropertyList"), 1u);
        EXPECT_EQ(ReadString(image, ReadCell(image, lastProperty, "Name")), "P");
    }
}

TEST(ImageWriter, HeapIndexesWidenWithTheHeapOrOnRequest)
{
    ImageWriter large;
    mdTypeDef last = mdTokenNil;
    // The different names push #Strings past 64 KiB: with terminators they take 60 + 630 + 7200 +
    // 63000 = 70890 bytes. The shared namespace adds next to nothing.
    for (int i = 0; i < 8000; ++i)
        last = large.TypeDef(tdPublic, "Namespace", "Type" + std::to_string(i));
    const auto wide = large.BuildWithLayout();
    // The byte at offset 6 is the heap size flags. Only 0x01, wide strings, is set, since the GUID
    // and blob heaps stay small.
    EXPECT_EQ(wide.bytes.at(wide.layout.tablesHeader + 6), 0x01);
    EXPECT_EQ(wide.layout.CellWidth(Table::TypeDef, "TypeName"), 4u);
    // Proves that the wide column is really needed: this offset would be cut off in 2 bytes.
    EXPECT_GT(ReadCell(wide, last, "TypeName"), 0xFFFFu);
    EXPECT_EQ(ReadString(wide, ReadCell(wide, last, "TypeName")), "Type7999");

    ImageWriter forced;
    // Sets all three flags although each heap is tiny, so the columns can only be wide because of
    // the request.
    forced.ForceHeapSizes(0x07);
    const auto type = forced.TypeDef(tdPublic, "N", "T");
    forced.Property(type, "P", kStringProperty);
    const auto image = forced.BuildWithLayout();
    EXPECT_EQ(image.bytes.at(image.layout.tablesHeader + 6), 0x07);
    // One column for each heap: a GUID index, a string offset and a blob offset.
    for (const auto& [table, column] : {std::pair{Table::Module, "Mvid"}, {Table::Module, "Name"},
                                        {Table::Property, "Type"}})
        EXPECT_EQ(image.layout.CellWidth(table, column), 4u) << column;
    EXPECT_EQ(ReadCell(image, TokenOf(Table::Module, 1), "Mvid"), 1u);
    EXPECT_EQ(ReadString(image, ReadCell(image, type, "TypeName")), "T");
}

// Members added out of owner order: grouped runs in the tables, or in the Ptr tables of a #- stream.
struct GroupingCase {
    const char* what;
    bool uncompressed;
    const char* tablesStream;
    std::vector<std::string> propertyRows;     // names, in row order
    std::vector<std::uint32_t> propertyPtrRows; // empty when there is no PropertyPtr table
};

// Adds members of B before members of A, so grouping has to move them, then checks the tables, the
// list columns, the final tokens and the references to moved rows. Both forms get the same calls;
// with Ptr tables the rows stay put and the grouping appears in the Ptr rows instead.
TEST(ImageWriter, GroupsMembersByOwnerAndFollowsTheMove)
{
    const GroupingCase cases[] = {
        {"#~", false, "#~", {"A.y", "A.w", "B.x", "B.z"}, {}},
        {"#- with Ptr tables", true, "#-", {"B.x", "A.y", "B.z", "A.w"}, {2, 4, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        if (c.uncompressed)
            w.UseUncompressedTables();
        const auto a = w.TypeDef(tdPublic, "N", "A");
        const auto b = w.TypeDef(tdPublic, "N", "B");
        const auto bx = w.Property(b, "B.x", kStringProperty);
        w.Property(a, "A.y", kStringProperty);
        w.Property(b, "B.z", kStringProperty);
        w.Property(a, "A.w", kStringProperty);
        const auto bField = w.Field(b, "f", {0x06, ELEMENT_TYPE_STRING});
        const auto aField = w.Field(a, "f", {0x06, ELEMENT_TYPE_STRING});
        const auto bMethod = w.MethodDef(b, "m", {0x20, 0x00, ELEMENT_TYPE_VOID});
        const auto ctor = w.AttributeConstructor(mdModuleSelf, "N", "Attr");
        const auto onB = w.CustomAttribute(bx, ctor, {0x01, 0x00, 0x00, 0x00});
        const auto onA = w.CustomAttribute(a, ctor, {0x01, 0x00, 0x00, 0x00});
        w.MemberRef(bMethod, "m", {0x20, 0x00, ELEMENT_TYPE_VOID});
        const auto image = w.BuildWithLayout();
        const auto& layout = image.layout;

        EXPECT_NO_THROW(layout.Stream(c.tablesStream));
        ASSERT_EQ(layout.Of(Table::Property).rows, c.propertyRows.size());
        for (std::uint32_t row = 1; row <= c.propertyRows.size(); ++row)
            EXPECT_EQ(ReadString(image, ReadCell(image, TokenOf(Table::Property, row), "Name")),
                      c.propertyRows[row - 1]);
        // The layout has an entry for an absent table too, with 0 rows, so this also checks that
        // #~ has no PropertyPtr.
        ASSERT_EQ(layout.Of(Table::PropertyPtr).rows, c.propertyPtrRows.size());
        for (std::uint32_t row = 1; row <= c.propertyPtrRows.size(); ++row)
            EXPECT_EQ(ReadCell(image, TokenOf(Table::PropertyPtr, row), "Property"), c.propertyPtrRows[row - 1]);
        EXPECT_EQ(layout.Of(Table::FieldPtr).rows, c.uncompressed ? 2u : 0u);

        // PropertyMap rows in TypeDef order, each run starting where the last ended.
        ASSERT_EQ(layout.Of(Table::PropertyMap).rows, 2u);
        EXPECT_EQ(ReadCell(image, TokenOf(Table::PropertyMap, 1), "Parent"), RidFromToken(a));
        EXPECT_EQ(ReadCell(image, TokenOf(Table::PropertyMap, 1), "PropertyList"), 1u);
        EXPECT_EQ(ReadCell(image, TokenOf(Table::PropertyMap, 2), "Parent"), RidFromToken(b));
        // B's run starts at 3 after A's two properties. In the #- form this counts PropertyPtr
        // rows, so the value is the same in both cases.
        EXPECT_EQ(ReadCell(image, TokenOf(Table::PropertyMap, 2), "PropertyList"), 3u);
        // <Module> has no fields and shares its start with A, which makes its run empty.
        EXPECT_EQ(ReadCell(image, TokenOf(Table::TypeDef, 1), "FieldList"), 1u);
        EXPECT_EQ(ReadCell(image, a, "FieldList"), 1u);
        EXPECT_EQ(ReadCell(image, b, "FieldList"), 2u);
        // Only B has a method, so A's empty run and B's run both start at 1.
        EXPECT_EQ(ReadCell(image, a, "MethodList"), 1u);
        EXPECT_EQ(ReadCell(image, b, "MethodList"), 1u);

        // Tokens of moved rows, and the references the writer wrote to them.
        const auto finalBx = w.FinalToken(bx);
        EXPECT_EQ(finalBx, c.uncompressed ? bx : TokenOf(Table::Property, 3));
        EXPECT_EQ(w.FinalToken(aField), c.uncompressed ? aField : TokenOf(Table::Field, 1));
        EXPECT_EQ(w.FinalToken(bField), c.uncompressed ? bField : TokenOf(Table::Field, 2));
        // Parent order: (2 << 5) | 3 for A against (3 << 5) | 9 for B.x in its grouped row, (1 << 5) | 9 unmoved.
        EXPECT_EQ(w.FinalToken(onA), TokenOf(Table::CustomAttribute, c.uncompressed ? 2 : 1));
        EXPECT_EQ(w.FinalToken(onB), TokenOf(Table::CustomAttribute, c.uncompressed ? 1 : 2));
        EXPECT_EQ(ReadCell(image, w.FinalToken(onB), "Parent"), (RidFromToken(finalBx) << 5) | 9);
        // Tag 3 in the 3-bit constructor index is a MemberRef: row 1 gives (1 << 3) | 3 = 11.
        EXPECT_EQ(ReadCell(image, w.FinalToken(onA), "Type"), (RidFromToken(ctor) << 3) | 3);
        // Member references stay in the order added, so the constructor is row 1 and this one is
        // row 2. Tag 3 in this index means a MethodDef.
        EXPECT_EQ(ReadCell(image, TokenOf(Table::MemberRef, 2), "Class"), (RidFromToken(bMethod) << 3) | 3);
    }
}

TEST(ImageWriter, SortsKeyedTablesUnlessAskedNotTo)
{
    for (const bool keepOrder : {false, true}) {
        SCOPED_TRACE(keepOrder ? "kept order" : "sorted");
        ImageWriter w;
        if (keepOrder)
            w.KeepCustomAttributeOrder();
        const auto outer = w.TypeDef(tdPublic, "N", "Outer");
        const auto second = w.TypeDef(2, "", "Second");
        const auto first = w.TypeDef(2, "", "First");
        // Added in descending row order, First being row 4 and Second row 3, so the table is only
        // in order if the writer sorts it.
        w.NestedClass(first, outer);
        w.NestedClass(second, outer);
        const auto ctor = w.AttributeConstructor(mdModuleSelf, "N", "Attr");
        w.CustomAttribute(second, ctor, {0x01, 0x00, 0x00, 0x00});
        w.CustomAttribute(outer, ctor, {0x01, 0x00, 0x00, 0x00});
        const auto image = w.BuildWithLayout();

        const auto sorted = U64(image.bytes, image.layout.tablesHeader + 16);
        // Keeping the attribute order must also clear the Sorted bit, or a reader would
        // binary-search rows that are not in order. NestedClass has no such switch and stays
        // sorted either way.
        EXPECT_EQ((sorted >> TableNumber(Table::CustomAttribute)) & 1, keepOrder ? 0u : 1u);
        EXPECT_EQ((sorted >> TableNumber(Table::NestedClass)) & 1, 1u);
        EXPECT_EQ(ReadCell(image, TokenOf(Table::NestedClass, 1), "NestedClass"), RidFromToken(second));
        EXPECT_EQ(ReadCell(image, TokenOf(Table::NestedClass, 2), "NestedClass"), RidFromToken(first));
        const auto firstParent = ReadCell(image, TokenOf(Table::CustomAttribute, 1), "Parent");
        // Added as Second (3 << 5 | 3 = 99), then Outer (2 << 5 | 3 = 67). Sorting puts 67 first;
        // the kept order leaves 99 there.
        EXPECT_EQ(firstParent, ((keepOrder ? RidFromToken(second) : RidFromToken(outer)) << 5) | 3);
    }
}

TEST(ImageWriter, WritesFormsNoCompilerEmits)
{
    ImageWriter w;
    const auto moduleRef = w.ModuleRef("other.dll");
    // mdModuleSelf names row 1 of the Module table, which the writer always creates.
    const auto byModule = w.TypeRef(mdModuleSelf, "N", "InModule");
    const auto byModuleRef = w.TypeRef(moduleRef, "N", "InModuleRef");
    const auto byTypeRef = w.TypeRef(byModule, "", "Nested");
    const auto unscoped = w.TypeRef(mdTokenNil, "N", "Unscoped");
    const auto first = w.TypeDef(tdPublic, "N", "Same");
    const auto second = w.TypeDef(tdPublic, "N", "Same");
    // Past the end of this small heap, yet it fits the 2-byte column, so it is written as given.
    // This is how a test gets a dangling string offset.
    w.SetColumn(second, "TypeNamespace", 0xFFFF);
    const auto typeSpec = w.TypeSpec({ELEMENT_TYPE_SZARRAY, ELEMENT_TYPE_STRING});
    const auto image = w.BuildWithLayout();

    // The two tag bits of a resolution scope tell the table: 0 is Module, 1 is ModuleRef and 3 is
    // TypeRef. A nil scope is stored as plain 0.
    EXPECT_EQ(ReadCell(image, byModule, "ResolutionScope"), (1u << 2) | 0);
    EXPECT_EQ(ReadCell(image, byModuleRef, "ResolutionScope"), (1u << 2) | 1);
    EXPECT_EQ(ReadCell(image, byTypeRef, "ResolutionScope"), (RidFromToken(byModule) << 2) | 3);
    EXPECT_EQ(ReadCell(image, unscoped, "ResolutionScope"), 0u);
    // Two types with the same name stay two rows, but their names share one heap entry.
    EXPECT_EQ(ReadCell(image, first, "TypeName"), ReadCell(image, second, "TypeName"));
    EXPECT_EQ(ReadCell(image, second, "TypeNamespace"), 0xFFFFu);
    const auto blob = image.layout.Stream("#Blob").offset + ReadCell(image, typeSpec, "Signature");
    // The blob begins with its length, 2, in a single byte, followed by the signature itself.
    EXPECT_EQ((Bytes{image.bytes.at(blob), image.bytes.at(blob + 1), image.bytes.at(blob + 2)}),
              (Bytes{2, ELEMENT_TYPE_SZARRAY, ELEMENT_TYPE_STRING}));
}

// Bad arguments are refused by the call that receives them, while conflicts that depend on the
// finished tables surface only in Build. Each refused call has to leave the writer usable, since
// the same one serves for the checks that follow.
TEST(ImageWriter, RefusesWhatItCannotWrite)
{
    ImageWriter w;
    const auto type = w.TypeDef(tdPublic, "N", "T");
    EXPECT_THROW(w.TypeRef(type, "N", "R"), std::invalid_argument); // no TypeDef in a resolution scope
    // Only rows 1 and 2 exist, <Module> and T, so row 9 cannot own anything.
    EXPECT_THROW(w.Property(TokenOf(Table::TypeDef, 9), "P", kStringProperty), std::invalid_argument);
    EXPECT_THROW(w.SetColumn(type, "NoSuchColumn", 0), std::invalid_argument);
    // An Event row has three columns, as the accepted row at the end of this test shows.
    EXPECT_THROW(w.RawRow(Table::Event, {0}), std::invalid_argument);
    const auto method = w.MethodDef(type, "m", kVoidMethod);
    const auto property = w.Property(type, "P", kStringProperty);
    EXPECT_THROW(w.Param(TokenOf(Table::MethodDef, 9), 1, "p"), std::invalid_argument);
    EXPECT_THROW(w.Constant(type, ELEMENT_TYPE_I4, {0, 0, 0, 0}), std::invalid_argument); // not a HasConstant
    EXPECT_THROW(w.MethodSemantics(0x02, method, type), std::invalid_argument);           // not a HasSemantics
    EXPECT_THROW(w.MethodSemantics(0x02, TokenOf(Table::MethodDef, 9), property), std::invalid_argument);
    EXPECT_THROW(w.GenericParam(property, 0, "T"), std::invalid_argument);
    // No generic parameter exists, because the call before this one was refused, so even row 1 is
    // out of range.
    EXPECT_THROW(w.GenericParamConstraint(TokenOf(Table::GenericParam, 1), type), std::invalid_argument);
    EXPECT_THROW(w.ExportedType(tdPublic, "N", "E", type), std::invalid_argument); // not an Implementation

    ImageWriter tooWide;
    // SetColumn accepts the value because column widths are not settled yet; Build finds that
    // 0x10000 needs 17 bits and TypeName has 16.
    tooWide.SetColumn(tooWide.TypeDef(tdPublic, "N", "T"), "TypeName", 0x10000);
    EXPECT_THROW(tooWide.Build(), std::out_of_range);

    ImageWriter clash;
    // Six columns match the schema, so RawRow accepts the row. Build refuses it because <Module>
    // already occupies the table.
    clash.RawRow(Table::TypeDef, {0, 0, 0, 0, 1, 1});
    EXPECT_THROW(clash.Build(), std::logic_error);

    ImageWriter raw;
    // Raw columns take heap offsets directly, so the name is added through String first.
    const auto eventRow = raw.RawRow(Table::Event, {0, raw.String("Changed"), 0});
    const auto image = raw.BuildWithLayout();
    EXPECT_EQ(ReadString(image, ReadCell(image, eventRow, "Name")), "Changed");
}

// Parameters and events added out of owner order: grouped runs, or Ptr tables over the rows as added.
struct ParamGroupingCase {
    const char* what;
    bool uncompressed;
    std::vector<std::string> paramRows, eventRows;      // names, in row order
    std::vector<std::uint32_t> paramPtrRows, eventPtrRows; // empty without Ptr tables
    std::uint32_t aMethodRow, bMethodRow, aParamList, bParamList, b2Row, aEventRow, bEventRow;
};

// Parameters hang from methods that move themselves, so they have to be grouped by where their
// methods end up. The test checks both levels, and then the rows that refer to moved parameters,
// methods and events.
TEST(ImageWriter, GroupsParametersAndEventsByOwnerAndFollowsTheMove)
{
    const ParamGroupingCase cases[] = {
        {"#~", false, {"ret", "a1", "b1", "b2"}, {"A.e", "B.e"}, {}, {}, 1, 2, 1, 3, 4, 1, 2},
        {"#- with Ptr tables", true, {"b1", "ret", "b2", "a1"}, {"B.e", "A.e"}, {1, 3, 2, 4}, {2, 1}, 2, 1, 3, 1, 3,
         2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        if (c.uncompressed)
            w.UseUncompressedTables();
        const auto handler = w.TypeRef(w.AssemblyRef("lib"), "System", "EventHandler");
        const auto a = w.TypeDef(tdPublic, "N", "A");
        const auto b = w.TypeDef(tdPublic, "N", "B");
        const auto bm = w.MethodDef(b, "B.m", {0x20, 0x02, ELEMENT_TYPE_VOID, ELEMENT_TYPE_I4, ELEMENT_TYPE_I4});
        const auto am = w.MethodDef(a, "A.m", {0x20, 0x01, ELEMENT_TYPE_I4, ELEMENT_TYPE_I4});
        w.Param(bm, 1, "b1");
        // Sequence 0 stands for the return value.
        w.Param(am, 0, "ret");
        const auto b2 = w.Param(bm, 2, "b2", 0x0010);
        w.Param(am, 1, "a1");
        const auto be = w.Event(b, "B.e", handler);
        const auto ae = w.Event(a, "A.e", handler, 0x0200);
        const auto onB = w.MethodSemantics(0x08, bm, be);
        const auto onA = w.MethodSemantics(0x10, am, ae);
        const auto ctor = w.AttributeConstructor(mdModuleSelf, "N", "Attr");
        const auto onParam = w.CustomAttribute(b2, ctor, kNoArguments);
        const auto onEvent = w.CustomAttribute(be, ctor, kNoArguments);
        const auto constant = w.Constant(b2, ELEMENT_TYPE_I4, {7, 0, 0, 0});
        const auto image = w.BuildWithLayout();
        const auto& layout = image.layout;

        const auto names = [&](Table table, std::size_t rows) {
            std::vector<std::string> found;
            // Stops at the table's real row count, so a table that is too short shows up as a
            // failed comparison rather than a read past its end.
            for (std::uint32_t row = 1; row <= rows && row <= layout.Of(table).rows; ++row)
                found.push_back(ReadString(image, ReadCell(image, TokenOf(table, row), "Name")));
            return found;
        };
        const auto ptrRows = [&](Table table, const char* column) {
            std::vector<std::uint32_t> found;
            for (std::uint32_t row = 1; row <= layout.Of(table).rows; ++row)
                found.push_back(ReadCell(image, TokenOf(table, row), column));
            return found;
        };
        EXPECT_EQ(names(Table::Param, 4), c.paramRows);
        EXPECT_EQ(ptrRows(Table::ParamPtr, "Param"), c.paramPtrRows);
        EXPECT_EQ(names(Table::Event, 2), c.eventRows);
        EXPECT_EQ(ptrRows(Table::EventPtr, "Event"), c.eventPtrRows);

        EXPECT_EQ(w.FinalToken(am), TokenOf(Table::MethodDef, c.aMethodRow));
        EXPECT_EQ(w.FinalToken(bm), TokenOf(Table::MethodDef, c.bMethodRow));
        // ParamList is read from each method's final row. In #~ A.m starts at 1 and B.m at 3; in
        // #- it is the other way round, because B.m is the first row.
        EXPECT_EQ(ReadCell(image, w.FinalToken(am), "ParamList"), c.aParamList);
        EXPECT_EQ(ReadCell(image, w.FinalToken(bm), "ParamList"), c.bParamList);
        const auto finalB2 = w.FinalToken(b2);
        EXPECT_EQ(finalB2, TokenOf(Table::Param, c.b2Row));
        EXPECT_EQ(ReadCell(image, finalB2, "Sequence"), 2u);
        EXPECT_EQ(ReadCell(image, finalB2, "Flags"), 0x0010u);

        // EventMap rows in TypeDef order, each run starting where the last ended.
        ASSERT_EQ(layout.Of(Table::EventMap).rows, 2u);
        EXPECT_EQ(ReadCell(image, TokenOf(Table::EventMap, 1), "Parent"), RidFromToken(a));
        EXPECT_EQ(ReadCell(image, TokenOf(Table::EventMap, 1), "EventList"), 1u);
        EXPECT_EQ(ReadCell(image, TokenOf(Table::EventMap, 2), "Parent"), RidFromToken(b));
        EXPECT_EQ(ReadCell(image, TokenOf(Table::EventMap, 2), "EventList"), 2u);
        const auto finalAe = w.FinalToken(ae), finalBe = w.FinalToken(be);
        EXPECT_EQ(finalAe, TokenOf(Table::Event, c.aEventRow));
        EXPECT_EQ(finalBe, TokenOf(Table::Event, c.bEventRow));
        EXPECT_EQ(ReadCell(image, finalAe, "EventFlags"), 0x0200u);
        // Type references do not move: the handler is row 1, so this is (1 << 2) | 1 = 5.
        EXPECT_EQ(ReadCell(image, finalAe, "EventType"), (RidFromToken(handler) << 2) | 1);

        // The references to moved rows, and the semantics rows sorted by their moved association.
        EXPECT_EQ(ReadCell(image, w.FinalToken(onParam), "Parent"), (c.b2Row << 5) | 4);
        EXPECT_EQ(ReadCell(image, w.FinalToken(onEvent), "Parent"), (c.bEventRow << 5) | 10);
        // Constants use a 2-bit tag, in which 1 is a parameter.
        EXPECT_EQ(ReadCell(image, w.FinalToken(constant), "Parent"), (c.b2Row << 2) | 1);
        // Each event has one semantics row, so sorting by association gives that row the same
        // number as its event.
        EXPECT_EQ(w.FinalToken(onB), TokenOf(Table::MethodSemantics, c.bEventRow));
        EXPECT_EQ(w.FinalToken(onA), TokenOf(Table::MethodSemantics, c.aEventRow));
        EXPECT_EQ(ReadCell(image, w.FinalToken(onB), "Semantics"), 0x08u);
        EXPECT_EQ(ReadCell(image, w.FinalToken(onB), "Method"), c.bMethodRow);
        // One tag bit tells an event (0) from a property (1). B.e in row 2 gives 4 and A.e in row
        // 1 gives 2, so A's row sorts first in #~.
        EXPECT_EQ(ReadCell(image, w.FinalToken(onB), "Association"), (c.bEventRow << 1) | 0);
        EXPECT_EQ(ReadCell(image, w.FinalToken(onA), "Method"), c.aMethodRow);
        EXPECT_EQ(Sorted(image, Table::MethodSemantics), 1u);
    }
}

// Keys that name moved rows sort by the rows written, not by the rows added.
TEST(ImageWriter, SortsKeyedTablesByTheirFinalKeys)
{
    ImageWriter w;
    const auto scope = w.AssemblyRef("lib");
    const auto i1 = w.TypeRef(scope, "N", "I1");
    const auto i2 = w.TypeRef(scope, "N", "I2");
    const auto a = w.TypeDef(tdPublic, "N", "A");
    const auto b = w.TypeDef(tdPublic, "N", "B");
    // B comes before A here, and B's two rows are split by A's, so both the sort and its stability
    // are put to the test.
    const auto bi1 = w.InterfaceImpl(b, i1);
    const auto ai2 = w.InterfaceImpl(a, i2);
    const auto bi2 = w.InterfaceImpl(b, i2);
    const auto mb = w.MethodDef(b, "mb", kVoidMethod);
    const auto ma = w.MethodDef(a, "ma", kVoidMethod);
    // Added out of order in owner and number alike: U is number 1 of mb and comes before V, number
    // 0 of the same method.
    const auto u = w.GenericParam(mb, 1, "U");
    const auto t = w.GenericParam(b, 0, "T", 0x0004);
    w.GenericParam(mb, 0, "V");
    w.GenericParam(ma, 0, "W");
    const auto onT = w.GenericParamConstraint(t, i1);
    const auto onU = w.GenericParamConstraint(u, i2);
    const auto fb = w.Field(b, "fb", {0x06, ELEMENT_TYPE_I4});
    const auto fa = w.Field(a, "fa", {0x06, ELEMENT_TYPE_I4});
    const auto p = w.Property(b, "P", kStringProperty);
    // Sorting by the rows as added would give fb (4), P (6), fa (8), exactly the reverse of the
    // order expected below.
    const auto ofFb = w.Constant(fb, ELEMENT_TYPE_I4, {2, 0, 0, 0});
    const auto ofP = w.Constant(p, ELEMENT_TYPE_STRING, {'x', 0});
    const auto ofFa = w.Constant(fa, ELEMENT_TYPE_I4, {1, 0, 0, 0});
    const auto image = w.BuildWithLayout();

    for (const auto table : {Table::InterfaceImpl, Table::Constant, Table::GenericParam, Table::GenericParamConstraint})
        EXPECT_EQ(Sorted(image, table), 1u) << TableNumber(table);

    // By Class, keeping the order added within a class.
    EXPECT_EQ(w.FinalToken(ai2), TokenOf(Table::InterfaceImpl, 1));
    EXPECT_EQ(w.FinalToken(bi1), TokenOf(Table::InterfaceImpl, 2));
    EXPECT_EQ(w.FinalToken(bi2), TokenOf(Table::InterfaceImpl, 3));
    EXPECT_EQ(ReadCell(image, TokenOf(Table::InterfaceImpl, 2), "Class"), RidFromToken(b));
    EXPECT_EQ(ReadCell(image, TokenOf(Table::InterfaceImpl, 2), "Interface"), (RidFromToken(i1) << 2) | 1);

    // By Owner, then Number: ma (row 1 once grouped), mb (row 2), then type B.
    const std::string order[] = {"W", "V", "U", "T"};
    // The low bit marks a method; a type leaves it 0. The keys are 3 for ma, 5 twice for mb, and 6
    // for type B in row 3. With the rows as added, mb would have had key 3 and come first.
    const std::uint32_t owners[] = {(1u << 1) | 1, (2u << 1) | 1, (2u << 1) | 1, RidFromToken(b) << 1};
    for (std::uint32_t row = 1; row <= 4; ++row) {
        const auto param = TokenOf(Table::GenericParam, row);
        EXPECT_EQ(ReadString(image, ReadCell(image, param, "Name")), order[row - 1]);
        EXPECT_EQ(ReadCell(image, param, "Owner"), owners[row - 1]);
    }
    EXPECT_EQ(ReadCell(image, w.FinalToken(t), "Flags"), 0x0004u);
    EXPECT_EQ(ReadCell(image, w.FinalToken(u), "Number"), 1u);

    // By Owner, the generic parameter's row once sorted.
    EXPECT_EQ(w.FinalToken(onU), TokenOf(Table::GenericParamConstraint, 1));
    EXPECT_EQ(ReadCell(image, w.FinalToken(onU), "Owner"), RidFromToken(w.FinalToken(u)));
    EXPECT_EQ(ReadCell(image, w.FinalToken(onT), "Owner"), 4u);
    EXPECT_EQ(ReadCell(image, w.FinalToken(onT), "Constraint"), (RidFromToken(i1) << 2) | 1);

    // By Parent: fa (field row 1), P (property row 1), fb (field row 2).
    EXPECT_EQ(w.FinalToken(ofFa), TokenOf(Table::Constant, 1));
    EXPECT_EQ(w.FinalToken(ofP), TokenOf(Table::Constant, 2));
    EXPECT_EQ(w.FinalToken(ofFb), TokenOf(Table::Constant, 3));
    // The 2-bit tags are 0 for a field and 2 for a property, giving the keys fa = 4, P = 6 and fb
    // = 8.
    EXPECT_EQ(ReadCell(image, w.FinalToken(ofFb), "Parent"), (2u << 2) | 0);
    EXPECT_EQ(ReadCell(image, w.FinalToken(ofP), "Parent"), (1u << 2) | 2);
    EXPECT_EQ(ReadCell(image, w.FinalToken(ofP), "Type"), std::uint32_t{ELEMENT_TYPE_STRING});
    EXPECT_EQ(ReadCell(image, w.FinalToken(ofP), "Padding"), 0u);
    const auto blob = image.layout.Stream("#Blob").offset + ReadCell(image, w.FinalToken(ofP), "Value");
    // A string constant is UTF-16 without a terminator, so one character takes 2 bytes after the
    // length.
    EXPECT_EQ((Bytes{image.bytes.at(blob), image.bytes.at(blob + 1), image.bytes.at(blob + 2)}), (Bytes{2, 'x', 0}));
}

TEST(ImageWriter, WritesAssemblyCulturesAndExportedTypes)
{
    ImageWriter w;
    const auto assembly = w.Assembly("Satellite", {1, 2, 3, 4}, "de-DE");
    const auto lib = w.AssemblyRef("Lib", {4, 0, 0, 0}, {0xB7, 0x7A}, "fr", 0x0001);
    // 0x02000005 is a TypeDef token meant for the other assembly. It is stored as given, although
    // this image has no such row.
    const auto outer = w.ExportedType(tdPublic, "N", "Outer", lib, 0x02000005);
    const auto inner = w.ExportedType(0x00000002, "", "Inner", outer);
    const auto image = w.BuildWithLayout();

    EXPECT_EQ(ReadString(image, ReadCell(image, assembly, "Culture")), "de-DE");
    EXPECT_EQ(ReadCell(image, assembly, "RevisionNumber"), 4u);
    EXPECT_EQ(ReadString(image, ReadCell(image, lib, "Culture")), "fr");
    EXPECT_EQ(ReadCell(image, lib, "Flags"), 0x0001u);
    EXPECT_EQ(ReadString(image, ReadCell(image, lib, "Name")), "Lib");

    EXPECT_EQ(ReadCell(image, outer, "Flags"), std::uint32_t{tdPublic});
    EXPECT_EQ(ReadCell(image, outer, "TypeDefId"), 0x02000005u);
    EXPECT_EQ(ReadString(image, ReadCell(image, outer, "TypeNamespace")), "N");
    EXPECT_EQ(ReadString(image, ReadCell(image, outer, "TypeName")), "Outer");
    // The tag tells where the type lives: 1 is an AssemblyRef and 2, in the next check, the
    // exported type that encloses it.
    EXPECT_EQ(ReadCell(image, outer, "Implementation"), (RidFromToken(lib) << 2) | 1);
    EXPECT_EQ(ReadCell(image, inner, "Implementation"), (RidFromToken(outer) << 2) | 2);
    // An empty namespace is offset 0 in #Strings.
    EXPECT_EQ(ReadCell(image, inner, "TypeNamespace"), 0u);
}

// The reader finds each attribute on the row it was added to, wherever grouping and sorting put that row.
TEST(ImageWriter, TheReaderFindsAttributesOnTheNewRowsWhereverTheyMoved)
{
    ImageWriter w;
    const auto scope = w.AssemblyRef("lib");
    const auto iface = w.TypeRef(scope, "N", "I");
    const auto handler = w.TypeRef(scope, "System", "EventHandler");
    const auto a = w.TypeDef(tdPublic, "N", "A");
    const auto b = w.TypeDef(tdPublic, "N", "B");
    // The members of B are added before those of A, so methods, properties and the rows that hang
    // from them all move.
    const auto mb = w.MethodDef(b, "get_P", {0x20, 0x00, ELEMENT_TYPE_STRING});
    // 0x09 is the class of the parameter as a compressed TypeDefOrRef: (2 << 2) | 1, TypeRef row
    // 2, which is handler. Adding a TypeRef before it would change that number.
    const auto ma = w.MethodDef(a, "add_E", {0x20, 0x01, ELEMENT_TYPE_VOID, ELEMENT_TYPE_CLASS, 0x09});
    const auto pb = w.Property(b, "P", kStringProperty);
    const auto pa = w.Property(a, "Q", kStringProperty);
    const auto ea = w.Event(a, "E", handler);
    w.MethodSemantics(0x02, mb, pb);
    w.MethodSemantics(0x08, ma, ea);
    // The elements are evaluated in order, which matters for the constraint: the generic parameter
    // in row 1, M, has to exist before it is named.
    const auto rows = {
        w.Param(mb, 0, "ret"),
        w.Param(ma, 1, "value"),
        ea,
        w.InterfaceImpl(b, iface),
        w.InterfaceImpl(a, iface),
        w.GenericParam(mb, 0, "M"),
        w.GenericParam(a, 0, "T"),
        w.GenericParamConstraint(TokenOf(Table::GenericParam, 1), iface),
        w.ExportedType(tdPublic, "N", "Moved", scope),
        pb,
    };
    const auto ctor = w.AttributeConstructor(scope, "N", "Attr");
    std::vector<std::pair<mdToken, mdCustomAttribute>> added;
    for (const auto row : rows)
        added.emplace_back(row, w.CustomAttribute(row, ctor, kNoArguments));
    // Initialized directly from the returned value, so the deleted copy constructor is not needed.
    const auto reader = Opened(w.Build());

    for (const auto& [row, attribute] : added) {
        // Shows both tokens in hex on failure, since the row added and the row written may differ.
        SCOPED_TRACE(::testing::Message() << std::hex << row << " written as " << w.FinalToken(row));
        const auto found = reader.AttributesOn(w.FinalToken(row));
        // Exactly one attribute is expected: a second one would mean that another row's attribute
        // was encoded with this parent. It has to be an assertion, because the next line reads
        // found[0].
        ASSERT_EQ(found, std::vector<mdToken>{w.FinalToken(attribute)});
        EXPECT_EQ(reader.ParentOf(found[0]), w.FinalToken(row));
    }
    // Checks the opposite direction, from a moved member back to its type. Types do not move, so a
    // and b can be compared without FinalToken.
    EXPECT_EQ(reader.OwnerOfProperty(w.FinalToken(pa)), a);
    EXPECT_EQ(reader.OwnerOfProperty(w.FinalToken(pb)), b);
    EXPECT_EQ(reader.OwnerOfMethod(w.FinalToken(ma)), a);
    EXPECT_EQ(reader.OwnerOfMethod(w.FinalToken(mb)), b);
}

} // namespace
