/*
 * Checks how a path becomes an open scope, what that scope exposes, and what is left after a
 * failed open or a Dispose. Where a real image is needed, a test builds one with ImageWriter, has
 * it written to disk and opens it through MetaData or WrappedMetaData. The wrapped form records
 * calls, references and live wrappers in a shared FaultPlan. The test keeps its own pointer to
 * that plan, so it can still read the counts once the opener is gone or an exception has passed.
 */
#include "tests/model/ModelTestSupport.h"

#include "testing/faults/Wrappers.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

// Absent paths are answered with a null scope rather than a thrown HRESULT. The log must stay
// empty, so the path has to be checked before the first recorded call.
TEST(OpenScope, NullOrEmptyPathGivesNullWithoutActivation)
{
    const auto plan = std::make_shared<FaultPlan>();
    const WrappedMetaData metaData(plan);
    EXPECT_EQ(metaData.OpenScope(std::optional<std::u16string_view>()), nullptr);
    EXPECT_EQ(metaData.OpenScope(std::u16string_view()), nullptr);
    EXPECT_EQ(metaData.OpenScope(u""), nullptr);
    EXPECT_EQ(metaData.OpenScope(static_cast<const char16_t*>(nullptr)), nullptr);
    EXPECT_EQ(metaData.OpenScope(std::filesystem::path()), nullptr);
    // The streamed text is evaluated only when the expectation fails, which is when the log has an
    // entry. That is why front() is not reached on an empty log.
    EXPECT_TRUE(plan->Log().empty()) << "activation was reached: " << plan->Log().front();
}

TEST(OpenScope, MissingFileOrFolderThrowsTheDispenserFailure)
{
    const auto folder = std::filesystem::path(::testing::TempDir());
    // The two failures must stay distinct: a missing file in a folder that exists, and a file
    // whose folder is missing too.
    const struct {
        std::filesystem::path path;
        HRESULT expected;
    } cases[] = {
        {folder / "orvendal-no-such-file.dll", HRESULT_FILE_NOT_FOUND},
        {folder / "orvendal-no-such-folder" / "x.dll", HRESULT_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto plan = std::make_shared<FaultPlan>();
        try {
            WrappedMetaData(plan).OpenScope(c.path);
            ADD_FAILURE() << "no failure thrown";
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, c.expected);
        }
        // Both counts are read after the exception has unwound the temporary opener, so a
        // reference kept on the failure path would show here.
        EXPECT_EQ(plan->References(), 0);
        EXPECT_EQ(plan->LiveWrappers(), 0u);
    }
}

// Each call picks its overload by argument type, and they must all reach the same file. The last
// one wraps the UTF-16 path in an optional and compares FileName, which has to return the path
// exactly as it was passed.
TEST(OpenScope, AcceptsEachFormOfPath)
{
    ImageWriter writer;
    writer.Assembly("Forms");
    const WrittenFile file(writer);
    const MetaData metaData;
    const std::u16string utf16 = file.Path().u16string();
    EXPECT_EQ(metaData.OpenScope(file.Path())->Name(), u"Forms");
    EXPECT_EQ(metaData.OpenScope(file.Path().string())->Name(), u"Forms");
    EXPECT_EQ(metaData.OpenScope(file.Path().c_str())->Name(), u"Forms");
    EXPECT_EQ(metaData.OpenScope(utf16)->Name(), u"Forms");
    EXPECT_EQ(metaData.OpenScope(std::u16string_view(utf16))->Name(), u"Forms");
    EXPECT_EQ(metaData.OpenScope(utf16.c_str())->Name(), u"Forms");
    EXPECT_EQ(metaData.OpenScope(std::optional<std::u16string_view>(utf16))->FileName(), utf16);
}

// A POSIX file name need not be UTF-8: a UTF-8 one opens, any other is refused with an HRESULT rather than
// an exception of the path conversion.
TEST(OpenScope, FileNamesBeyondAscii)
{
    ImageWriter writer;
    writer.Assembly("Names");
    const WrittenFile file(writer);
    const std::filesystem::path folder = file.Path().parent_path();
    const struct {
        const char* what;
        std::string name;
        bool opens;
    } cases[] = {
        {"UTF-8", "orvendal-\xC3\xA4-\xE2\x82\xAC.dll", true},
        {"not UTF-8", "orvendal-\xFF\xFE.dll", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder / std::filesystem::path(c.name);
        // Overwriting matters when a copy is left over from an interrupted run; without the option
        // copy_file would throw on it.
        std::filesystem::copy_file(file.Path(), path, std::filesystem::copy_options::overwrite_existing);
        try {
            const auto scope = MetaData().OpenScope(path);
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(scope->Name(), u"Names");
        } catch (HRESULT hr) {
            EXPECT_FALSE(c.opens);
            EXPECT_EQ(hr, HRESULT_FILE_NOT_FOUND);
        }
        // Reached after a successful open as well as after a caught HRESULT. The scope pointer has
        // already gone with the try block.
        std::filesystem::remove(path);
    }
}

TEST(OpenScope, ReadsAssemblyNameAndReferencesInTableOrder)
{
    ImageWriter writer;
    writer.Assembly("Sample.Library");
    std::vector<std::pair<std::u16string, mdAssemblyRef>> expected;
    // More than one batch of ten.
    for (int i = 0; i < 23; ++i) {
        const std::string name = Numbered("Reference", i);
        // The writer's token is kept beside the name, so the loop below checks that name, token
        // and position all belong to the same row.
        expected.emplace_back(U16(name), writer.AssemblyRef(name));
    }
    const auto scope = OpenWritten(writer);
    EXPECT_EQ(scope->Name(), u"Sample.Library");
    ASSERT_EQ(scope->AssemblyRefs().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(scope->AssemblyRefs()[i]->Name(), expected[i].first);
        EXPECT_EQ(scope->AssemblyRefs()[i]->Token(), expected[i].second);
    }
}

TEST(OpenScope, AssemblyWithoutReferencesOrTypes)
{
    ImageWriter writer;
    writer.Assembly("Empty");
    const auto scope = OpenWritten(writer);
    EXPECT_TRUE(scope->AssemblyRefs().empty());
    EXPECT_TRUE(scope->XmlnsAttributes().empty());
    EXPECT_EQ(scope->TypeDefs().size(), 0u);
    EXPECT_NE(scope->Import(), nullptr);
}

// The image holds a type but no assembly row, so the file itself opens and the failure comes from
// looking for the manifest. Everything acquired up to that point must be released before the
// HRESULT reaches the caller.
TEST(OpenScope, ModuleWithoutManifestIsRefused)
{
    ImageWriter writer;
    writer.TypeDef(tdPublic, "N", "T");
    const auto plan = std::make_shared<FaultPlan>();
    try {
        OpenWritten(writer, WrappedMetaData(plan));
        ADD_FAILURE() << "no failure thrown";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, CLDB_E_RECORD_NOTFOUND);
    }
    EXPECT_EQ(plan->References(), 0);
    EXPECT_EQ(plan->LiveWrappers(), 0u);
}

TEST(OpenScope, KeepsTwoReferencesUntilDisposed)
{
    ImageWriter writer;
    writer.Assembly("Counted");
    writer.TypeDef(tdPublic, "N", "T");
    const auto plan = std::make_shared<FaultPlan>();
    const auto scope = OpenWritten(writer, WrappedMetaData(plan));
    // The opener released the dispenser and its own references; the scope holds one on each interface.
    EXPECT_EQ(plan->LiveWrappers(), 2u);
    // Wrappers and references are counted separately: two live objects with one reference each. A
    // total of three would mean that one interface was kept once too often.
    EXPECT_EQ(plan->References(), 2);
    EXPECT_EQ(plan->OpenHandles(), 0u);
    EXPECT_EQ(plan->CallsOf("OpenScope"), 2u);
    scope->Dispose();
    EXPECT_EQ(plan->References(), 0);
    EXPECT_EQ(plan->LiveWrappers(), 0u);
}

TEST(MetaDataScope, DisposeEmptiesTheScopeAndKeepsItsName)
{
    ImageWriter writer;
    writer.Assembly("Disposed");
    writer.AssemblyRef("Other");
    writer.TypeDef(tdPublic, "N", "T");
    const auto scope = OpenWritten(writer);
    // The pointer is taken before Dispose because the list it comes from is emptied, and at(0)
    // would then throw.
    const auto reference = scope->AssemblyRefs().at(0);
    scope->Dispose();
    // The second call must change nothing, since a scope may be disposed more than once.
    scope->Dispose();
    EXPECT_EQ(scope->Name(), u"Disposed");
    EXPECT_EQ(scope->Import(), nullptr);
    EXPECT_TRUE(scope->TypeDefValues().empty());
    EXPECT_EQ(scope->TypeDefs().size(), 0u);
    EXPECT_TRUE(scope->AssemblyRefs().empty());
    EXPECT_TRUE(scope->XmlnsAttributes().empty());
    // A record the caller kept keeps its values.
    EXPECT_EQ(reference->Name(), u"Other");
}

TEST(MetaDataScope, CreateRefusesMissingInterfaces)
{
    EXPECT_THROW(MetaDataScope::Create(u"x", nullptr, nullptr), std::invalid_argument);
}

} // namespace
} // namespace Orvendal::Testing
