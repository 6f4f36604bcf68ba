// What the file system can put under a path: pipes, devices, links that move, names that are not UTF-8,
// paths longer than one call takes, files that grow while they are read. The reader opens first, checks
// what it opened, and reads that; a name passes as the bytes it is.
#include "testing/walk/ModelWalk.h"
#include "testing/seeds/SeedImages.h"
#include "tests/hardening/DeepFolders.h"
#include "tests/hardening/TempFolder.h"

#include <gtest/gtest.h>

#include "Orvendal/Orvendal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace Orvendal::Hardening {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> SeedBytes(std::string_view name)
{
    for (const auto& seed : SeedImages())
        if (seed.name == name)
            return seed.writer.Build();
    throw std::invalid_argument("no seed image " + std::string(name));
}

std::vector<std::uint8_t> ImageOf(std::string_view assemblyName)
{
    Testing::ImageWriter writer;
    writer.Assembly(assemblyName);
    return writer.Build();
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The HRESULT MetaData().OpenScope throws for the path, or S_OK when it opens.
template <class Path>
HRESULT OpenResult(const Path& path)
{
    try {
        return MetaData().OpenScope(path) ? S_OK : E_POINTER;
    } catch (HRESULT hr) {
        return hr;
    }
}

struct KindCase {
    const char* what;
    std::function<fs::path(const fs::path& folder)> make;
    HRESULT hresult;
    const char* description;  // what DescribeFileFailure says
};

TEST(FileSystem, OnlyARegularFileIsReadAndTheRestIsNamedForWhatItIs)
{
    const TempFolder folder;
    WriteBytes(folder.Path() / "image.dll", ImageOf("Image"));
    const KindCase cases[] = {
        {"regular file", [](const fs::path& f) { return f / "image.dll"; }, S_OK, nullptr},
        {"link to a regular file",
         [](const fs::path& f) { fs::create_symlink("image.dll", f / "link.dll"); return f / "link.dll"; }, S_OK, nullptr},
        {"FIFO, which would block a reader waiting for a writer",
         [](const fs::path& f) { ::mkfifo((f / "pipe.dll").c_str(), 0600); return f / "pipe.dll"; }, E_FAIL,
         "not a regular file: a FIFO"},
        {"character device", [](const fs::path&) { return fs::path("/dev/null"); }, E_FAIL, "not a regular file: a device"},
        {"folder", [](const fs::path& f) { fs::create_directory(f / "sub.dll"); return f / "sub.dll"; },
         HRESULT_ACCESS_DENIED, "access denied: not permitted, or the path is a folder"},
        {"link to nothing",
         [](const fs::path& f) { fs::create_symlink("gone.dll", f / "dangling.dll"); return f / "dangling.dll"; },
         HRESULT_FILE_NOT_FOUND, "file not found: no file at the path"},
        {"missing folder", [](const fs::path& f) { return f / "nowhere" / "x.dll"; }, HRESULT_PATH_NOT_FOUND,
         "path not found: a folder of the path is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = c.make(folder.Path());
        const HRESULT hr = OpenResult(path);
        EXPECT_EQ(hr, c.hresult);
        if (c.description) {
            EXPECT_EQ(DescribeFileFailure(path, hr), c.description);
        }
    }
}

// A link swapped between an image and a FIFO as fast as it goes: an open that checked the path and then
// opened it could meet the FIFO and wait forever for a writer.
TEST(FileSystem, APathSwappedForAFifoNeverBlocks)
{
    const TempFolder folder;
    const auto image = SeedBytes("everything");
    WriteBytes(folder.Path() / "image.dll", image);
    ASSERT_EQ(::mkfifo((folder.Path() / "pipe").c_str(), 0600), 0);
    const fs::path path = folder.Path() / "swapped.dll";
    fs::create_symlink("image.dll", path);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path next = folder.Path() / "next";
        for (bool toPipe = true; !stop; toPipe = !toPipe) {
            ::symlink(toPipe ? "pipe" : "image.dll", next.c_str());
            ::rename(next.c_str(), path.c_str());
        }
    });
    int opened = 0, refused = 0;
    for (int i = 0; i < 400; ++i) {
        const HRESULT hr = OpenResult(path);
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << std::hex << hr;
        (hr == S_OK ? opened : refused)++;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(opened + refused, 400);
}

// Read at most the size found at open, and refuse a file that has more by the end: a file appended to
// while it is read is refused rather than read for as long as it grows.
TEST(FileSystem, AFileThatGrowsWhileItIsReadIsRefused)
{
    // A file of the system that says it is empty and is not: deterministically more than its size.
    ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
    EXPECT_EQ(OpenResult(fs::path("/proc/self/status")), E_FAIL);

    const TempFolder folder;
    const fs::path path = folder.Path() / "growing.dll";
    const auto image = SeedBytes("everything");
    WriteBytes(path, image);
    const ScopeSnapshot whole = Snapshot(*MetaData().OpenScope(path));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        const std::vector<char> chunk(4096, 'x');
        for (int i = 0; i < 8192; ++i) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            out.flush();
        }
        done = true;
    });
    while (!done) {
        try {
            // A read between two appends sees one version of the file: the image and what follows it.
            EXPECT_EQ(Snapshot(*MetaData().OpenScope(path)), whole);
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, E_FAIL);
        }
    }
    writer.join();
}

// x\xFF.dll and its twin x\xEF\xBF\xBD.dll (U+FFFD) are two files; each opens as itself, and its UTF-16
// form leads back to it. A UTF-16 name that is the form of no file is refused before anything is opened.
TEST(FileSystem, FileNamesPassAsTheirBytes)
{
    const TempFolder folder;
    const fs::path raw = folder.Path() / "x\xFF.dll";
    const fs::path twin = folder.Path() / "x\xEF\xBF\xBD.dll";
    const fs::path accented = folder.Path() / "\xC3\xA9.dll";
    WriteBytes(raw, ImageOf("Raw"));
    WriteBytes(twin, ImageOf("Twin"));
    WriteBytes(accented, ImageOf("Accented"));

    for (const auto& [path, name] : {std::pair{raw, u"Raw"}, std::pair{twin, u"Twin"}, std::pair{accented, u"Accented"}}) {
        SCOPED_TRACE(path.native());
        const auto scope = MetaData().OpenScope(path);
        EXPECT_EQ(scope->Name(), name);
        EXPECT_EQ(scope->FileName(), PathToUtf16(path));
        EXPECT_EQ(PathFromUtf16(scope->FileName()), path);
        EXPECT_EQ(MetaData().OpenScope(scope->FileName())->Name(), name);
    }

    const std::u16string base = PathToUtf16(folder.Path()) + u"/";
    struct NameCase {
        const char* what;
        std::u16string name;
        const char16_t* opens;  // the assembly, or null for HRESULT_FILE_NOT_FOUND
    };
    const NameCase cases[] = {
        {"the byte 0xFF, escaped", base + u"x\xDCFF.dll", u"Raw"},
        {"U+FFFD itself", base + u"x\xFFFD.dll", u"Twin"},
        {"an unpaired high surrogate", base + u"x\xD800.dll", nullptr},
        {"an unpaired low surrogate that escapes no byte", base + u"x\xDC41.dll", nullptr},
        {"escapes that spell UTF-8, a second name for another file", base + u"\xDCC3\xDCA9.dll", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const auto scope = MetaData().OpenScope(c.name);
            ASSERT_NE(c.opens, nullptr);
            EXPECT_EQ(scope->Name(), c.opens);
        } catch (HRESULT hr) {
            EXPECT_EQ(c.opens, nullptr);
            EXPECT_EQ(hr, HRESULT_FILE_NOT_FOUND);
        }
    }
}

TEST(FileSystem, APathLongerThanOneCallTakesOpens)
{
    constexpr int kDepth = 3000;  // 6,000 bytes of path, past PATH_MAX
    if (!AllowOpenFiles(kDepth + 64))
        GTEST_SKIP() << "this system allows fewer open files than the folder chain needs to be removed";
    const TempFolder folder;
    const fs::path deepest = MakeDeepFolders(folder.Path(), kDepth);
    const auto image = ImageOf("Deep");
    WriteInDeepest(folder.Path(), kDepth, "deep.dll", std::string(image.begin(), image.end()));
    ASSERT_GT(deepest.native().size(), std::size_t{PATH_MAX});

    EXPECT_EQ(MetaData().OpenScope(deepest / "deep.dll")->Name(), u"Deep");
    EXPECT_EQ(OpenResult(deepest / "missing.dll"), HRESULT_FILE_NOT_FOUND);
    EXPECT_EQ(OpenResult(deepest / "nowhere" / "missing.dll"), HRESULT_PATH_NOT_FOUND);
    EXPECT_EQ(OpenResult(deepest / std::string(300, 'n')), HRESULT_FILE_NOT_FOUND);
    RemoveDeepFolders(folder.Path(), kDepth);
}

} // namespace
} // namespace Orvendal::Hardening
