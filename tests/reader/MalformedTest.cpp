// Malformed files, each made by patching a few bytes of a writer-made image: refused at open where the
// structure is wrong, or at the call that meets the damage, always with its failure code.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// The values index the array of built images in the test, so their order must match the order in
// which that array is filled.
enum class Base { Pe32, Pe32Plus, Uncompressed };

// Rows the cases patch, at the same tokens in every base image.
constexpr mdTypeDef kType = TokenFromRid(2, mdtTypeDef);
// The first property added, on kType. Its signature is sound until a case patches it.
constexpr mdProperty kProperty = TokenFromRid(1, mdtProperty);
// Properties 3 and 4 are the two on the last type. Their signature blobs are damaged in every base
// image, without any patch.
constexpr mdProperty kLongBlob = TokenFromRid(3, mdtProperty);
constexpr mdProperty kBadLength = TokenFromRid(4, mdtProperty);
constexpr mdCustomAttribute kAttribute = TokenFromRid(1, mdtCustomAttribute);
constexpr mdMethodDef kMethod = TokenFromRid(1, mdtMethodDef);
// The type after kType. Cases that turn a list around need two neighbouring owners, since a list
// ends where the next owner's begins.
constexpr mdTypeDef kNext = TokenFromRid(3, mdtTypeDef);
constexpr mdToken kField = TokenFromRid(1, mdtFieldDef);
constexpr mdToken kParam = TokenFromRid(1, mdtParamDef);
constexpr mdToken kEvent = TokenFromRid(1, mdtEvent);
constexpr mdToken kInterfaceImpl = TokenFromRid(1, mdtInterfaceImpl);
constexpr mdToken kTypeSpec = TokenFromRid(1, mdtTypeSpec);
constexpr mdToken kGenericParam = TokenFromRid(1, mdtGenericParam);
constexpr mdToken kExportedType = TokenFromRid(1, mdtExportedType);
// The token is put together from the table number 0x0B in the top byte and row 1, because the cell
// helpers take any row as a token.
constexpr mdToken kConstant = TokenFromRid(1, 0x0B000000);

// Builds the image that the cases patch. The row constants above depend on the order of the calls
// here, so a row added in front of another of the same table shifts the tokens. The culture, key,
// constant and other extras exist so that each patched column has a row.
BuiltImage Build(Base base)
{
    ImageWriter w;
    if (base == Base::Pe32Plus)
        w.UsePe32Plus();
    if (base == Base::Uncompressed)
        w.UseUncompressedTables();
    w.Assembly("Damaged", {}, "de");
    const auto corlib = w.AssemblyRef("mscorlib", {}, {0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89});
    const auto ctor = w.AttributeConstructor(corlib, "System", "ObsoleteAttribute");
    const auto handler = w.TypeRef(corlib, "System", "EventHandler");
    const auto type = w.TypeDef(tdPublic, "Demo", "Type");
    const auto next = w.TypeDef(tdPublic, "Demo", "Next");
    // The two methods become rows 1 and 2 with different owners, and each gets one parameter
    // below, so the parameter lists can be swapped between them.
    const auto a = w.MethodDef(type, "A", {0x20, 0x00, 0x01});
    const auto b = w.MethodDef(next, "B", {0x20, 0x00, 0x01});
    // One row of each member table, and a second owner's for each list, so that a list can run backwards.
    w.Constant(w.Field(type, "Field", FieldSig({ELEMENT_TYPE_I4})), ELEMENT_TYPE_I4, {0x01, 0x00, 0x00, 0x00});
    w.Field(next, "OfNext", FieldSig({ELEMENT_TYPE_I4}));
    w.Param(a, 1, "value");
    w.Param(b, 1, "ofNext");
    w.Event(type, "Changed", handler);
    w.Event(next, "OfNext", handler);
    w.InterfaceImpl(type, w.TypeSpec(SzArray({ELEMENT_TYPE_STRING})));
    w.GenericParam(type, 0, "T");
    w.ExportedType(tdPublic, "Demo", "Moved", corlib);
    w.Property(type, "Fine", {0x28, 0x00, ELEMENT_TYPE_STRING});
    w.Property(next, "OfNext", {0x28, 0x00, ELEMENT_TYPE_STRING});
    // The damaged blobs belong to the last type, so that a walk meets every other damage before them.
    const auto damaged = w.TypeDef(tdPublic, "Demo", "Damaged");
    const auto longBlob = w.Property(damaged, "LongBlob", {0x28, 0x00, ELEMENT_TYPE_STRING});
    const auto badLength = w.Property(damaged, "BadLength", {0x28, 0x00, ELEMENT_TYPE_STRING});
    w.CustomAttribute(type, ctor, {0x01, 0x00, 0x00, 0x00});
    // A length of 127 with only the heap's padding after it, and a length byte no encoding starts with.
    w.SetColumn(longBlob, "Type", w.RawHeapBytes(Heap::Blob, std::vector<std::uint8_t>{0x7F}));
    // The top bits of the first byte give the width of a compressed length: 0 for one byte, 10 for
    // two, 110 for four. 0xE0 begins with 111, which is none of these.
    w.SetColumn(badLength, "Type", w.RawHeapBytes(Heap::Blob, std::vector<std::uint8_t>{0xE0, 0x00, 0x00, 0x00, 0x01}));
    // These checks tie the constants to what the writer really produced, so a change in the order
    // of rows is reported here and not as a puzzling failure in some case.
    EXPECT_EQ(kType, type);
    EXPECT_EQ(kLongBlob, w.FinalToken(longBlob));
    EXPECT_EQ(kBadLength, w.FinalToken(badLength));
    // The layout comes with the bytes and tells the patches where each header, stream and cell
    // lies, so they need no fixed offsets for these.
    return w.BuildWithLayout();
}

// Writes the low 16 bits, lowest byte first, as PE files and metadata store numbers. The at calls
// throw if a patch would land outside the image.
void Put16(Bytes& b, std::size_t at, std::uint32_t value)
{
    b.at(at) = static_cast<std::uint8_t>(value);
    b.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Writes the low half first, so 0x00F00000 becomes the bytes 00 00 F0 00.
void Put32(Bytes& b, std::size_t at, std::uint32_t value)
{
    Put16(b, at, value & 0xFFFF);
    Put16(b, at + 2, value >> 16);
}

// Reads back what Put32 writes. Each byte is widened to an unsigned 32-bit value before the shift,
// so a high top byte does not shift into the sign of an int.
std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
           std::uint32_t{b.at(at + 3)} << 24;
}

// Overwrites one cell of a table row in the width the built image uses for that column. Narrower
// cells keep only the low bytes of the value, so a patch value has to fit the column it is meant
// for.
void PutCell(Bytes& b, const Layout& layout, mdToken row, std::string_view column, std::uint32_t value)
{
    const auto width = layout.CellWidth(TableOf(row), column);
    if (width == 1)
        b.at(layout.Cell(row, column)) = static_cast<std::uint8_t>(value);
    else if (width == 2)
        Put16(b, layout.Cell(row, column), value);
    else
        Put32(b, layout.Cell(row, column), value);
}

// The stream count follows the version string, whose padded length is stored 12 bytes into the
// metadata root. The string starts at 16 and two bytes of flags come after it, so a length of 12
// puts the count at offset 30.
std::size_t StreamCountAt(const Bytes& b, const Layout& l) { return l.metadataRoot + 16 + Get32(b, l.metadataRoot + 12) + 2; }

using Patch = std::function<void(Bytes&, const Layout&)>;
using Call = std::function<HRESULT(const Scope&)>;

// Asks for no output at all, yet the cases using it expect a bad name, namespace or base type to
// be reported. Skipping the checks for outputs left null would break them.
HRESULT TypeProps(const Scope& s) { return s.import->GetTypeDefProps(kType, nullptr, 0, nullptr, nullptr, nullptr); }
// Takes the property as an argument because the cases aim it at three fixed rows and at one found
// by enumeration. The signature outputs are null, and a bad signature blob must fail all the same.
HRESULT PropertyProps(const Scope& s, mdProperty p)
{
    return s.import->GetPropertyProps(p, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
HRESULT AttributeProps(const Scope& s) { return s.import->GetCustomAttributeProps(kAttribute, nullptr, nullptr, nullptr, nullptr); }
// Asks for the constant's type, so the field's Constant row comes into play besides its name and
// signature. The owner is left out here; the case about finding the owner makes its own call.
HRESULT FieldProps(const Scope& s, mdToken field = kField)
{
    DWORD type = 0;
    return s.import->GetFieldProps(field, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &type, nullptr,
                                   nullptr);
}
HRESULT ParamProps(const Scope& s)
{
    return s.import->GetParamProps(kParam, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}
// Asks for the owner, which can only be found through the event lists of the EventMap rows. The
// case with a backwards event list depends on that.
HRESULT EventProps(const Scope& s)
{
    mdTypeDef owner = 0;
    return s.import->GetEventProps(kEvent, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr);
}
HRESULT InterfaceImplProps(const Scope& s) { return s.import->GetInterfaceImplProps(kInterfaceImpl, nullptr, nullptr); }
// Passes both outputs, since the signature blob is all there is to read in this row.
HRESULT TypeSpecProps(const Scope& s)
{
    PCCOR_SIGNATURE signature = nullptr;
    ULONG size = 0;
    return s.import->GetTypeSpecFromToken(kTypeSpec, &signature, &size);
}
// Generic parameters can be read only through the second import interface. A failed query is
// returned as it is, so it shows up as a wrong code in the case.
HRESULT GenericParamProps(const Scope& s)
{
    Ref<IMetaDataImport2> i2;
    HRESULT hr = s.import->QueryInterface(IID_IMetaDataImport2, i2.OutVoid());
    return FAILED(hr) ? hr : i2->GetGenericParamProps(kGenericParam, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
HRESULT ExportedTypeProps(const Scope& s)
{
    return s.assembly->GetExportedTypeProps(kExportedType, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}
// Passes a zeroed identity structure, with no buffers and lengths of 0, so that the culture is
// asked for without room for its text. A bad culture index must be reported even so.
HRESULT AssemblyIdentity(const Scope& s)
{
    ASSEMBLYMETADATA identity{};
    return s.assembly->GetAssemblyProps(TokenFromRid(1, mdtAssembly), nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                        &identity, nullptr);
}
// Asks only for the key or token, the one column that its case damages.
HRESULT AssemblyRefKey(const Scope& s)
{
    const void* key = nullptr;
    ULONG size = 0;
    return s.assembly->GetAssemblyRefProps(TokenFromRid(1, mdtAssemblyRef), &key, &size, nullptr, 0, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
}
// Makes a single call for up to 4 tokens and returns its code, which is enough when the damage is
// met on the first call. The handle is closed on failure too, and CloseEnum accepts the null left
// when none was made.
template <typename Enumerate>
HRESULT EnumerateOnce(const Scope& s, Enumerate&& enumerate)
{
    HCORENUM hEnum = nullptr;
    mdToken tokens[4];
    ULONG count = 0;
    HRESULT hr = enumerate(&hEnum, tokens, ULONG{4}, &count);
    s.import->CloseEnum(hEnum);
    return hr;
}
// Two owners whose list values are swapped, so that the list runs backwards.
Patch Backwards(mdToken first, mdToken second, std::string_view column)
{
    // Captures by value, because the patch runs long after this function has returned. The column
    // name is only a view, so it must refer to text that lives as long as the patch, such as the
    // literals used in the table.
    return [=](Bytes& b, const Layout& l) {
        // In the built image the lists start at rows 1 and 2. Swapped, the first owner would run
        // from row 2 up to row 1, an end before its start.
        PutCell(b, l, first, column, 2);
        PutCell(b, l, second, column, 1);
    };
}

// One way of damaging a file and the codes it must give. Damage refused at open needs only the
// first four members; the others fill in the call that meets the damage and its code.
struct MalformedCase {
    const char* what;
    Base base;
    Patch patch;
    HRESULT atOpen;
    // Null when the open itself must fail. The test then makes no call and no walk.
    Call call = nullptr; // for damage met only by a call
    HRESULT atCall = S_OK;
};

// The first group is refused at open, the second opens and fails later. In coded index cells the
// low bits are the tag and the rest is the row: 0x07 with a 2-bit tag is row 1 with tag 3, and (1
// << 5) | 31 is row 1 with tag 31. Two cases patch nothing, because their damage is built into
// every base image.
const MalformedCase kCases[] = {
    {"not MZ", Base::Pe32, [](Bytes& b, const Layout&) { b[0] = 'Z'; }, COR_E_BADIMAGEFORMAT},
    {"PE header offset past the end", Base::Pe32, [](Bytes& b, const Layout&) { Put32(b, 0x3C, 0xFFFFFF00); },
     COR_E_BADIMAGEFORMAT},
    {"no PE signature", Base::Pe32, [](Bytes& b, const Layout& l) { b[l.peSignature] = 'X'; }, COR_E_BADIMAGEFORMAT},
    {"a bad optional-header magic", Base::Pe32, [](Bytes& b, const Layout& l) { Put16(b, l.optionalHeader, 0x10C); },
     COR_E_BADIMAGEFORMAT},
    {"an optional header too small for its directories", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put16(b, l.coffHeader + 16, 96); }, COR_E_BADIMAGEFORMAT},
    {"no CLI directory entry", Base::Pe32, [](Bytes& b, const Layout& l) { Put32(b, l.optionalHeader + 92, 14); },
     COR_E_BADIMAGEFORMAT},
    {"no CLI directory entry, PE32+", Base::Pe32Plus,
     [](Bytes& b, const Layout& l) { Put32(b, l.optionalHeader + 108, 14); }, COR_E_BADIMAGEFORMAT},
    {"an empty CLI directory", Base::Pe32, [](Bytes& b, const Layout& l) { Put32(b, l.dataDirectories + 14 * 8, 0); },
     COR_E_BADIMAGEFORMAT},
    {"a CLI header RVA outside every section", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.dataDirectories + 14 * 8, 0x00F00000); }, COR_E_BADIMAGEFORMAT},
    {"a metadata RVA outside every section", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.cliHeader + 8, 0x00F00000); }, COR_E_BADIMAGEFORMAT},
    {"metadata running past its section", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.cliHeader + 12, 0x01000000); }, COR_E_BADIMAGEFORMAT},
    {"a section past the end of the file", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.sectionHeaders + 20, 0x7FFFFF00); }, COR_E_BADIMAGEFORMAT},
    {"a bad metadata signature", Base::Pe32, [](Bytes& b, const Layout& l) { b[l.metadataRoot] ^= 0xFF; },
     CLDB_E_FILE_CORRUPT},
    {"a version string past the end", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.metadataRoot + 12, 0x7FFFFFF0); }, CLDB_E_FILE_CORRUPT},
    {"stream headers past the end", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put16(b, StreamCountAt(b, l), 0xFFFF); }, CLDB_E_FILE_CORRUPT},
    {"a stream past the metadata", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.Stream("#Strings").headerOffset + 4, 0x7FFFFFFF); },
     CLDB_E_FILE_CORRUPT},
    {"a stream name without its end", Base::Pe32,
     [](Bytes& b, const Layout& l) {
         // The last stream header's name runs on for 32 bytes.
         for (std::size_t i = 0; i < 32; ++i)
             b.at(l.streams.back().headerOffset + 8 + i) = 'x';
     },
     CLDB_E_FILE_CORRUPT},
    {"no tables stream", Base::Pe32, [](Bytes& b, const Layout& l) { b[l.Stream("#~").headerOffset + 9] = 'X'; },
     CLDB_E_FILE_CORRUPT},
    {"a tables stream shorter than its header", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.Stream("#~").headerOffset + 4, 20); }, CLDB_E_FILE_CORRUPT},
    {"a tables stream shorter than its rows", Base::Pe32,
     [](Bytes& b, const Layout& l) {
         // The new size ends the stream exactly where the TypeDef rows begin, so the header and
         // the row counts are whole and only the rows are missing.
         Put32(b, l.Stream("#~").headerOffset + 4, l.Of(Table::TypeDef).offset - l.tablesHeader);
     },
     CLDB_E_FILE_CORRUPT},
    {"more rows than the stream holds", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.Of(Table::TypeDef).rowCountOffset, 0x00100000); }, CLDB_E_FILE_CORRUPT},
    {"a row count that claims 2^32 rows", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.Of(Table::TypeDef).rowCountOffset, 0xFFFFFFFF); }, CLDB_E_FILE_CORRUPT},
    {"a row count past what a token can name", Base::Pe32,
     [](Bytes& b, const Layout& l) { Put32(b, l.Of(Table::Property).rowCountOffset, 0x01000000); },
     CLDB_E_FILE_CORRUPT},
    {"an unknown Valid bit", Base::Pe32, [](Bytes& b, const Layout& l) { b[l.tablesHeader + 8 + 5] |= 0x20; },
     CLDB_E_FILE_CORRUPT},
    {"the highest Valid bit", Base::Pe32, [](Bytes& b, const Layout& l) { b[l.tablesHeader + 15] |= 0x80; },
     CLDB_E_FILE_CORRUPT},
    {"a method list running backwards", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kType, "MethodList", 3); }, CLDB_E_FILE_CORRUPT},
    {"a property list running backwards", Base::Pe32,
     [](Bytes& b, const Layout& l) {
         // The first owner's list now starts at row 3 and the second's at row 1, so the first
         // would end before it starts. Unlike the field, parameter and event lists, this one is
         // refused at open.
         PutCell(b, l, TokenOf(Table::PropertyMap, 1), "PropertyList", 3);
         PutCell(b, l, TokenOf(Table::PropertyMap, 2), "PropertyList", 1);
     },
     CLDB_E_FILE_CORRUPT},

    {"a string index out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kType, "TypeName", 0xFFFF); }, S_OK, TypeProps, CLDB_E_FILE_CORRUPT},
    {"a namespace index out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kType, "TypeNamespace", 0xFFFF); }, S_OK, TypeProps,
     CLDB_E_FILE_CORRUPT},
    {"a blob index out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kProperty, "Type", 0xFFFF); }, S_OK,
     [](const Scope& s) { return PropertyProps(s, kProperty); }, CLDB_E_FILE_CORRUPT},
    {"a blob running past its heap", Base::Pe32, [](Bytes&, const Layout&) {}, S_OK,
     [](const Scope& s) { return PropertyProps(s, kLongBlob); }, CLDB_E_FILE_CORRUPT},
    {"an invalid compressed integer", Base::Pe32, [](Bytes&, const Layout&) {}, S_OK,
     [](const Scope& s) { return PropertyProps(s, kBadLength); }, CLDB_E_FILE_CORRUPT},
    {"a base type with a tag naming no table", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kType, "Extends", 0x07); }, S_OK, TypeProps, CLDB_E_FILE_CORRUPT},
    {"a constructor with an unused tag", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kAttribute, "Type", (1 << 3) | 0); }, S_OK, AttributeProps,
     CLDB_E_FILE_CORRUPT},
    {"an attribute owner with a tag past the list", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kAttribute, "Parent", (1 << 5) | 31); }, S_OK, AttributeProps,
     CLDB_E_FILE_CORRUPT},
    {"a Ptr row naming a missing row", Base::Uncompressed,
     [](Bytes& b, const Layout& l) { PutCell(b, l, TokenOf(Table::PropertyPtr, 1), "Property", 0x7FFF); }, S_OK,
     [](const Scope& s) {
         // The enumeration must still hand out a token for the damaged entry, and the missing row
         // is met when its properties are read. An empty list becomes E_FAIL, which no case
         // expects, so it cannot pass unnoticed.
         auto properties = Properties(s.import.get(), kType);
         return properties.empty() ? E_FAIL : PropertyProps(s, properties[0]);
     },
     CLDB_E_RECORD_NOTFOUND},

    {"a field name out of range", Base::Pe32, [](Bytes& b, const Layout& l) { PutCell(b, l, kField, "Name", 0xFFFF); },
     S_OK, [](const Scope& s) { return FieldProps(s); }, CLDB_E_FILE_CORRUPT},
    {"a field signature out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kField, "Signature", 0xFFFF); }, S_OK,
     [](const Scope& s) { return FieldProps(s); }, CLDB_E_FILE_CORRUPT},
    {"a constant value out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kConstant, "Value", 0xFFFF); }, S_OK,
     [](const Scope& s) { return FieldProps(s); }, CLDB_E_FILE_CORRUPT},
    {"a constant value shorter than its type", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kConstant, "Type", ELEMENT_TYPE_I8); }, S_OK,
     [](const Scope& s) { return FieldProps(s); }, CLDB_E_FILE_CORRUPT},
    {"a parameter name out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kParam, "Name", 0xFFFF); }, S_OK, ParamProps, CLDB_E_FILE_CORRUPT},
    {"an event type with a tag naming no table", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kEvent, "EventType", 0x07); }, S_OK, EventProps,
     CLDB_E_FILE_CORRUPT},
    {"an interface with a tag naming no table", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kInterfaceImpl, "Interface", 0x07); }, S_OK, InterfaceImplProps,
     CLDB_E_FILE_CORRUPT},
    {"a TypeSpec blob out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kTypeSpec, "Signature", 0xFFFF); }, S_OK, TypeSpecProps,
     CLDB_E_FILE_CORRUPT},
    {"a generic parameter name out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kGenericParam, "Name", 0xFFFF); }, S_OK, GenericParamProps,
     CLDB_E_FILE_CORRUPT},
    {"an exported type's implementation with a tag naming no table", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, kExportedType, "Implementation", 0x03); }, S_OK, ExportedTypeProps,
     CLDB_E_FILE_CORRUPT},
    {"an assembly culture out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, TokenFromRid(1, mdtAssembly), "Culture", 0xFFFF); }, S_OK,
     AssemblyIdentity, CLDB_E_FILE_CORRUPT},
    {"a reference's public key out of range", Base::Pe32,
     [](Bytes& b, const Layout& l) { PutCell(b, l, TokenFromRid(1, mdtAssemblyRef), "PublicKeyOrToken", 0xFFFF); },
     S_OK, AssemblyRefKey, CLDB_E_FILE_CORRUPT},
    {"a field list running backwards", Base::Pe32, Backwards(kType, kNext, "FieldList"), S_OK,
     [](const Scope& s) {
         // Enumerating the fields of the first swapped owner needs its range of rows, and the very
         // first call must fail.
         return EnumerateOnce(s, [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
             return s.import->EnumFields(e, kType, t, c, n);
         });
     },
     CLDB_E_FILE_CORRUPT},
    {"a field list running backwards, asked for a field's owner", Base::Pe32, Backwards(kType, kNext, "FieldList"),
     S_OK,
     [](const Scope& s) {
         // Goes the other way, from a field to its owner. Only the owner is asked for, so the
         // answer depends on the type rows' field lists.
         mdTypeDef owner = 0;
         return s.import->GetFieldProps(kField, &owner, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
     },
     CLDB_E_FILE_CORRUPT},
    {"a parameter list running backwards", Base::Pe32, Backwards(kMethod, TokenFromRid(2, mdtMethodDef), "ParamList"),
     S_OK,
     [](const Scope& s) {
         // The same damage one level down: the parameter lists of two methods instead of the
         // member lists of two types.
         return EnumerateOnce(s, [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
             return s.import->EnumParams(e, kMethod, t, c, n);
         });
     },
     CLDB_E_FILE_CORRUPT},
    {"an event list running backwards", Base::Pe32,
     Backwards(TokenOf(Table::EventMap, 1), TokenOf(Table::EventMap, 2), "EventList"), S_OK, EventProps,
     CLDB_E_FILE_CORRUPT},
    {"a FieldPtr row naming a missing row", Base::Uncompressed,
     [](Bytes& b, const Layout& l) { PutCell(b, l, TokenOf(Table::FieldPtr, 1), "Field", 0x7FFF); }, S_OK,
     [](const Scope& s) {
         std::vector<mdToken> fields;
         HRESULT hr = EnumerateAll(s.import.get(), [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
             return s.import->EnumFields(e, kType, t, c, n);
         }, fields);
         // A failed enumeration returns its own code and an empty one E_FAIL, so the expected code
         // can come from either the walk over the fields or the read of the first one.
         return FAILED(hr) ? hr : fields.empty() ? E_FAIL : FieldProps(s, fields[0]);
     },
     CLDB_E_RECORD_NOTFOUND},
};

TEST(MalformedFiles, GiveTheirFailureCode)
{
    // Built once and shared by all cases. The order is that of the Base values, which are used as
    // indexes below.
    const BuiltImage bases[] = {Build(Base::Pe32), Build(Base::Pe32Plus), Build(Base::Uncompressed)};
    for (const auto& base : bases) {
        Scope s;
        // Proves that a refusal at open in a case comes from its patch. The two blobs damaged in
        // every base do not prevent opening, since they are met only when read.
        ASSERT_EQ(S_OK, OpenBytes(base.bytes, s)) << "the unpatched image opens";
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto& base = bases[static_cast<int>(c.base)];
        // Each case patches its own copy, so no damage carries over to the next one.
        Bytes bytes = base.bytes;
        c.patch(bytes, base.layout);
        Scope s;
        HRESULT hr = OpenBytes(bytes, s);
        EXPECT_EQ(c.atOpen, hr);
        // The call needs an open scope. If the open failed against expectation, the check above
        // has already recorded it and this part is skipped.
        if (c.call && SUCCEEDED(hr)) {
            EXPECT_EQ(c.atCall, c.call(s));
            WalkCounts counts;
            // The walk must stop with the same code as the direct call, so it has to meet the
            // patched row before the blobs damaged in every base. Where the expected code is
            // CLDB_E_RECORD_NOTFOUND, meeting those blobs first would give the wrong one.
            EXPECT_EQ(c.atCall, WalkEverything(s, counts)) << "a walk meets the same damage";
        }
    }
}

} // namespace
