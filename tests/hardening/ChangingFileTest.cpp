// A build may rewrite or truncate a file while a tool holds its scope open: the scope keeps answering from
// what it read when it opened the file.
#include "fuzz/model/ModelWalk.h"
#include "fuzz/model/SeedImages.h"
#include "hardening/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace Orvendal::Hardening {
namespace {

std::vector<std::uint8_t> SeedBytes(std::string_view name)
{
    for (const auto& seed : SeedImages())
        if (seed.name == name)
            return seed.writer.Build();
    throw std::invalid_argument("no seed image " + std::string(name));
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ChangingFile, AnOpenScopeAnswersAsBeforeWhateverHappensToItsFile)
{
    const TempFolder folder;
    const auto file = folder.Path() / "Changing.dll";
    const auto original = SeedBytes("everything");
    const auto other = SeedBytes("type-names");
    WriteBytes(file, original);

    const auto scope = MetaData().OpenScope(file);
    ASSERT_NE(scope, nullptr);
    const ScopeSnapshot before = Snapshot(*scope);
    ASSERT_FALSE(before.types.empty());

    struct Change {
        const char* what;
        std::function<void()> make;
        bool fileStillOpens;
    };
    const Change kChanges[] = {
        {"cut to half its size", [&] { std::filesystem::resize_file(file, original.size() / 2); }, false},
        {"cut to nothing", [&] { std::filesystem::resize_file(file, 0); }, false},
        {"overwritten with as many other bytes", [&] { WriteBytes(file, std::vector<std::uint8_t>(original.size(), 0xCC)); }, false},
        {"rewritten as another image", [&] { WriteBytes(file, other); }, true},
        {"removed", [&] { std::filesystem::remove(file); }, false},
    };
    for (const auto& change : kChanges) {
        SCOPED_TRACE(change.what);
        change.make();
        // The change is real: a fresh open sees it.
        if (change.fileStillOpens) {
            const auto fresh = MetaData().OpenScope(file);
            EXPECT_NE(Snapshot(*fresh), before);
        } else {
            EXPECT_THROW(MetaData().OpenScope(file), HRESULT);
        }
        EXPECT_EQ(Snapshot(*scope), before);
    }

    scope->Dispose();
    EXPECT_TRUE(scope->TypeDefs().empty());
    EXPECT_EQ(scope->Name(), before.name);
}

} // namespace
} // namespace Orvendal::Hardening
