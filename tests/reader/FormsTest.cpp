// Forms of the file that change how rows are read: wide heap and table indexes, PE32+, and #- with its Ptr
// tables; and what an opened image holds in memory.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/corpus/Corpus.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/reader/Image.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

struct Form {
    const char* what;
    std::function<void(ImageWriter&)> apply;
    std::size_t types;
};

// Each type has a property and an attribute, so that every lookup crosses the widths in play.
TEST(Forms, ReadTheSameRowsInEveryLayout)
{
    const Form forms[] = {
        {"narrow indexes", [](ImageWriter&) {}, 3},
        {"4-byte heap indexes", [](ImageWriter& w) { w.ForceHeapSizes(0x01 | 0x02 | 0x04); }, 3},
        // 2^11 rows of a table that HasCustomAttribute names make that coded index 4 bytes wide.
        {"4-byte coded indexes", [](ImageWriter&) {}, 2100},
        {"PE32+", [](ImageWriter& w) { w.UsePe32Plus(); }, 3},
        {"#- with Ptr tables", [](ImageWriter& w) { w.UseUncompressedTables(); }, 3},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        ImageWriter w;
        form.apply(w);
        const auto ctor = w.AttributeConstructor(w.AssemblyRef("mscorlib"), "System", "ObsoleteAttribute");
        std::vector<mdTypeDef> types;
        // Properties added from the last type back, so that grouping (or the Ptr table) has work to do.
        for (std::size_t i = 0; i < form.types; ++i)
            types.push_back(w.TypeDef(tdPublic, "Forms", Numbered("T", i)));
        for (std::size_t i = form.types; i-- > 0;) {
            w.Property(types[i], Numbered("P", i), {0x28, 0x00, ELEMENT_TYPE_STRING});
            w.CustomAttribute(types[i], ctor, {0x01, 0x00, static_cast<std::uint8_t>(i), 0x00, 0x00});
        }
        Scope s;
        ASSERT_EQ(S_OK, OpenBytes(w.Build(), s));
        ASSERT_EQ(types, TypeDefs(s.import.get()));
        for (std::size_t i = 0; i < form.types; i += form.types > 10 ? 97 : 1) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Numbered("Forms.T", i), TypeDefName(s.import.get(), types[i]));
            auto properties = Properties(s.import.get(), types[i]);
            ASSERT_EQ(1u, properties.size());
            EXPECT_EQ(Numbered("P", i), PropertyName(s.import.get(), properties[0]));
            auto attributes = CustomAttributes(s.import.get(), types[i]);
            ASSERT_EQ(1u, attributes.size());
            const void* value = nullptr;
            ULONG size = 0;
            ASSERT_EQ(S_OK, s.import->GetCustomAttributeProps(attributes[0], nullptr, nullptr, &value, &size));
            ASSERT_EQ(5u, size);
            EXPECT_EQ(static_cast<std::uint8_t>(i), static_cast<const std::uint8_t*>(value)[2]);
        }
    }
}

// The file's bytes are held once; the indexes built beside them stay smaller than the rows they index.
void ExpectIndexesBelowRows(const std::vector<std::uint8_t>& file)
{
    std::unique_ptr<const Reader::Image> image;
    ASSERT_EQ(S_OK, Reader::Image::Open(file, image));
    EXPECT_EQ(file.size(), image->HeldBytes());
    EXPECT_LE(image->IndexBytes(), image->RowBytes());
}

TEST(Memory, IndexesStaySmallerThanTheRows)
{
    {
        SCOPED_TRACE("unsorted attributes and Ptr tables, the most an index holds");
        ImageWriter w;
        w.UseUncompressedTables();
        w.KeepCustomAttributeOrder();
        const auto ctor = w.AttributeConstructor(w.AssemblyRef("mscorlib"), "System", "ObsoleteAttribute");
        std::vector<mdTypeDef> types;
        for (std::size_t i = 0; i < 50; ++i)
            types.push_back(w.TypeDef(tdPublic, "N", Numbered("T", i)));
        for (std::size_t i = 50; i-- > 0;) {
            w.MethodDef(types[i], "M", {0x20, 0x00, 0x01});
            w.Property(types[i], "P", {0x28, 0x00, ELEMENT_TYPE_STRING});
            w.CustomAttribute(types[i], ctor, {0x01, 0x00, 0x00, 0x00});
        }
        ExpectIndexesBelowRows(w.Build());
    }
    const auto corpus = CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << CorpusMissing();
    for (const char* name : {"Windows.UI.Xaml.winmd", "System.Xaml.dll"}) {
        SCOPED_TRACE(name);
        ExpectIndexesBelowRows(ReadAll(corpus / name));
    }
}

} // namespace
