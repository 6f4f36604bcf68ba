#pragma once

#include "testing/writer/Layout.h"
#include "testing/writer/Table.h"

#include "Orvendal/metadata/Types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

struct AssemblyVersion {
    std::uint16_t major = 1, minor = 0, build = 0, revision = 0;
};

enum class Heap : std::uint8_t { Strings, UserStrings, Guid, Blob };

struct BuiltImage {
    std::vector<std::uint8_t> bytes;
    Layout layout;
};

// Writes small PE images holding exactly the metadata a test adds, including forms no compiler emits.
// Rows may be added in any order. Build groups fields, methods, properties and events by owning type
// into the list columns and the PropertyMap and EventMap rows, and parameters by owning method into
// ParamList (each owner's rows in the order added). It sorts, keeping the order added among equal keys,
// CustomAttribute by Parent, Constant by Parent, InterfaceImpl by Class, MethodSemantics by Association,
// GenericParam by Owner then Number, GenericParamConstraint by Owner and NestedClass by NestedClass.
// That moves rows, so the token of a row added out of its table's final order is not its final token:
// FinalToken gives that. References the writer writes itself (an attribute's parent, a constant's parent,
// a semantics row's method and association, a member reference's parent, a generic parameter's owner...)
// follow the move.
class ImageWriter {
public:
    ImageWriter(); // the Module row and TypeDef row 1, <Module>, are made here
    ~ImageWriter();
    ImageWriter(ImageWriter&&) noexcept;
    ImageWriter& operator=(ImageWriter&&) noexcept;

    // Heap entries, for tests that need raw indexes or malformed bytes. Equal entries are shared.
    std::uint32_t String(std::string_view utf8Bytes);     // #Strings offset; "" -> 0
    std::uint32_t Blob(std::span<const std::uint8_t> bytes); // #Blob offset of a length-prefixed blob; empty -> 0
    // Appends bytes as they are: no length prefix, no terminator. Returns their offset (a 1-based
    // index for #GUID only when the bytes are whole GUIDs).
    std::uint32_t RawHeapBytes(Heap heap, std::span<const std::uint8_t> bytes);

    // Rows; each returns its token. Names are UTF-8 byte strings and may be malformed on purpose.
    void ModuleName(std::string_view name); // "test.dll" unless set
    mdAssembly Assembly(std::string_view name, AssemblyVersion version = {}, std::string_view culture = {});
    mdAssemblyRef AssemblyRef(std::string_view name, AssemblyVersion version = {},
                              const std::vector<std::uint8_t>& publicKeyToken = {}, std::string_view culture = {},
                              DWORD flags = 0);
    mdToken ModuleRef(std::string_view name);
    // resolutionScope: mdModuleSelf, a ModuleRef, an AssemblyRef, a TypeRef, or mdTokenNil.
    mdTypeRef TypeRef(mdToken resolutionScope, std::string_view ns, std::string_view name);
    mdTypeDef TypeDef(DWORD flags, std::string_view ns, std::string_view name, mdToken extends = mdTokenNil);
    mdToken TypeSpec(const std::vector<std::uint8_t>& signature);
    mdToken Field(mdTypeDef owner, std::string_view name, const std::vector<std::uint8_t>& signature,
                  std::uint16_t flags = 0);
    mdMethodDef MethodDef(mdTypeDef owner, std::string_view name, const std::vector<std::uint8_t>& signature,
                          std::uint16_t flags = 0);
    mdMemberRef MemberRef(mdToken parent, std::string_view name, const std::vector<std::uint8_t>& signature);
    mdProperty Property(mdTypeDef owner, std::string_view name, const std::vector<std::uint8_t>& signature,
                        std::uint16_t flags = 0);
    // sequence 0 is the return value, 1 the first parameter.
    mdToken Param(mdMethodDef method, std::uint16_t sequence, std::string_view name, std::uint16_t flags = 0);
    // eventType: a TypeDef, TypeRef or TypeSpec.
    mdToken Event(mdTypeDef owner, std::string_view name, mdToken eventType, std::uint16_t flags = 0);
    // semantics: 0x01 setter, 0x02 getter, 0x04 other, 0x08 add, 0x10 remove, 0x20 fire;
    // association: a Property or Event.
    mdToken MethodSemantics(std::uint16_t semantics, mdMethodDef method, mdToken association);
    // parent: a Field, Param or Property; value: the constant's bytes as the blob holds them.
    mdToken Constant(mdToken parent, std::uint8_t elementType, const std::vector<std::uint8_t>& value);
    // iface: a TypeDef, TypeRef or TypeSpec.
    mdToken InterfaceImpl(mdTypeDef type, mdToken iface);
    // owner: a TypeDef or MethodDef.
    mdToken GenericParam(mdToken owner, std::uint16_t number, std::string_view name, std::uint16_t flags = 0);
    // constraint: a TypeDef, TypeRef or TypeSpec.
    mdToken GenericParamConstraint(mdToken genericParam, mdToken constraint);
    // implementation: an AssemblyRef, a File or the ExportedType this one is nested in.
    mdToken ExportedType(DWORD flags, std::string_view ns, std::string_view name, mdToken implementation,
                         std::uint32_t typeDefId = 0);
    mdCustomAttribute CustomAttribute(mdToken parent, mdToken constructor, const std::vector<std::uint8_t>& value);
    void NestedClass(mdTypeDef nested, mdTypeDef enclosing);
    // An attribute class reference and its .ctor member reference in one call.
    mdMemberRef AttributeConstructor(mdToken scope, std::string_view ns, std::string_view name,
                                     const std::vector<std::uint8_t>& ctorSig = {0x20, 0x00, 0x01});

    // A row of raw column values, already encoded, for a table the writer does not fill itself
    // (Build throws std::logic_error if it does). Rows are written as given, in the order given.
    mdToken RawRow(Table table, std::vector<std::uint32_t> columns);

    // Knobs for forms no compiler emits.
    // Writes a raw value into one column of a row, after everything else. The row is the token this
    // writer returned (or TokenOf for rows it made itself, such as PropertyMap or NestedClass rows).
    void SetColumn(mdToken row, std::string_view column, std::uint32_t rawValue);
    void ForceHeapSizes(std::uint8_t heapSizesFlags); // or-ed into the computed flags: 0x01, 0x02, 0x04
    void SetSortedMask(std::uint64_t sorted);         // replaces the computed Sorted mask
    void KeepCustomAttributeOrder();                  // attributes in the order added; Sorted bit cleared
    // A #- stream with FieldPtr, MethodPtr, ParamPtr, EventPtr and PropertyPtr: those rows stay in the
    // order added (their tokens are final) and the Ptr tables list them grouped by owner, so adding
    // them out of owner order gives Ptr tables in a non-identity order.
    void UseUncompressedTables();
    void UsePe32Plus(); // optional header magic 0x20B

    mdToken FinalToken(mdToken added) const; // the token of an added row in the image Build writes
    std::vector<std::uint8_t> Build() const;
    BuiltImage BuildWithLayout() const;
    void Save(const std::filesystem::path& path) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Orvendal::Testing
