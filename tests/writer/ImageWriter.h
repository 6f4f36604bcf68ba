#pragma once

#include "writer/Layout.h"
#include "writer/Table.h"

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
// Fields, methods and properties may be added in any order: Build groups them by owner into the list
// columns and PropertyMap rows, and sorts CustomAttribute by Parent and NestedClass by NestedClass.
// That grouping moves rows, so the token of a field, method, property or attribute added out of its
// table's final order is not its final token: FinalToken gives that. References the writer writes
// itself (an attribute's parent, a member reference's parent) follow the move.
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
    mdAssembly Assembly(std::string_view name, AssemblyVersion version = {});
    mdAssemblyRef AssemblyRef(std::string_view name, AssemblyVersion version = {},
                              const std::vector<std::uint8_t>& publicKeyToken = {});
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
    // A #- stream with FieldPtr, MethodPtr and PropertyPtr: fields, methods and properties stay in
    // the order added (their tokens are final) and the Ptr tables list them grouped by owner, so adding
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
