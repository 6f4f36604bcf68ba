// Activation, reference counting, and opening files through the dispenser: the failure codes of each way
// a path can fail, and a file read whole so that changing it later changes nothing.
#include "tests/reader/ReaderTestSupport.h"
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// A well-formed class id that differs from the dispenser's, for the case that expects
// REGDB_E_CLASSNOTREG.
constexpr GUID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// An object that would aggregate the one created; it is never called.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so the counts are constants and no release ever
    // deletes it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// Uses EXPECT because the fatal ASSERT macros work only in functions returning void. When creation
// fails, the caller gets an empty reference and the test has already been marked as failed.
Ref<IMetaDataDispenser> Dispenser()
{
    Ref<IMetaDataDispenser> dispenser;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser,
                                     dispenser.OutVoid()));
    return dispenser;
}

// The smallest content the opening tests need: one type, Demo.Shown, with one property. Several
// tests assert exactly one type and one property, so adding rows here breaks them.
std::vector<std::uint8_t> SmallImage()
{
    ImageWriter w;
    w.Assembly("Small");
    const auto type = w.TypeDef(tdPublic, "Demo", "Shown");
    w.Property(type, "Text", {0x28, 0x00, ELEMENT_TYPE_STRING});
    return w.Build();
}

TEST(Activation, CreatesTheDispenserAndRefusesWhatItCannot)
{
    Outer outer;
    // Each row changes one argument of a call that would otherwise succeed, so the expected code
    // can be tied to that argument.
    struct Case {
        const char* what;
        const GUID& clsid;
        IUnknown* outer;
        // A mask of the allowed contexts. The 0x4 case leaves out the in-process ones, and the
        // class is then reported as not registered.
        DWORD context;
        const GUID& iid;
        // When false, the call gets a null output pointer, which must be answered with E_POINTER.
        bool out;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the dispenser as IUnknown", CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IUnknown, true, S_OK},
        {"the dispenser as itself", CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser, true, S_OK},
        {"another class", kUnknownClass, nullptr, CLSCTX_ALL, IID_IUnknown, true, REGDB_E_CLASSNOTREG},
        {"out of process only", CLSID_CorMetaDataDispenser, nullptr, 0x4, IID_IUnknown, true, REGDB_E_CLASSNOTREG},
        {"aggregated", CLSID_CorMetaDataDispenser, &outer, CLSCTX_ALL, IID_IUnknown, true, CLASS_E_NOAGGREGATION},
        {"an interface it has not", CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataImport, true, E_NOINTERFACE},
        {"no output", CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IUnknown, false, E_POINTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IUnknown> created;
        EXPECT_EQ(c.expected, CoCreateInstance(c.clsid, c.outer, c.context, c.iid, c.out ? created.OutVoid() : nullptr));
        // The output is set exactly when the call succeeds. A failure that still stored a pointer
        // would be caught here, even with the right code.
        EXPECT_EQ(SUCCEEDED(c.expected), static_cast<bool>(created));
        if (created) {
            EXPECT_EQ(S_OK, OleRun(created.get()));
        }
    }
    EXPECT_EQ(E_INVALIDARG, OleRun(nullptr));
}

TEST(References, AreCountedAndEveryInterfaceReachesTheOthers)
{
    auto dispenser = Dispenser();
    ASSERT_TRUE(dispenser);
    // AddRef and Release return the new count. The local reference is the only holder, so the
    // count goes from 1 to 2 and back.
    EXPECT_EQ(2u, dispenser->AddRef());
    EXPECT_EQ(1u, dispenser->Release());

    Scope s;
    ASSERT_EQ(S_OK, OpenBytes(SmallImage(), s));
    // The scope holds both interfaces of one object: two references.
    IMetaDataImport* import = s.import.get();
    // Each AddRef made only to read the count is paired with a Release, so the later counts are
    // not shifted.
    EXPECT_EQ(3u, import->AddRef());
    EXPECT_EQ(2u, import->Release());

    Ref<IUnknown> unknownFromImport, unknownFromAssembly;
    Ref<IMetaDataAssemblyImport> assemblyFromImport;
    Ref<IMetaDataImport> importFromAssembly;
    ASSERT_EQ(S_OK, import->QueryInterface(IID_IUnknown, unknownFromImport.OutVoid()));
    ASSERT_EQ(S_OK, import->QueryInterface(IID_IMetaDataAssemblyImport, assemblyFromImport.OutVoid()));
    ASSERT_EQ(S_OK, assemblyFromImport->QueryInterface(IID_IUnknown, unknownFromAssembly.OutVoid()));
    ASSERT_EQ(S_OK, assemblyFromImport->QueryInterface(IID_IMetaDataImport, importFromAssembly.OutVoid()));
    // COM defines object identity by the IUnknown pointer: asking any interface of one object for
    // IUnknown must give the same address.
    EXPECT_EQ(unknownFromImport.get(), unknownFromAssembly.get()) << "one identity";
    EXPECT_EQ(import, importFromAssembly.get());
    // The second import interface is the first one grown.
    Ref<IMetaDataImport2> import2;
    Ref<IMetaDataAssemblyImport> assemblyFromImport2;
    ASSERT_EQ(S_OK, assemblyFromImport->QueryInterface(IID_IMetaDataImport2, import2.OutVoid()));
    ASSERT_EQ(S_OK, import2->QueryInterface(IID_IMetaDataAssemblyImport, assemblyFromImport2.OutVoid()));
    // The cast to the base interface must give the very pointer first handed out, so callers
    // holding either interface share one interface pointer.
    EXPECT_EQ(import, static_cast<IMetaDataImport*>(import2.get()));
    EXPECT_EQ(assemblyFromImport.get(), assemblyFromImport2.get());
    // The scope's two references and the six just taken.
    EXPECT_EQ(9u, import->AddRef());
    EXPECT_EQ(8u, import->Release());

    // Starts out non-null, so that the null seen afterwards proves the failed query cleared it.
    void* none = &none;
    EXPECT_EQ(E_NOINTERFACE, import->QueryInterface(IID_IMetaDataDispenser, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, import->QueryInterface(IID_IUnknown, nullptr));
    // The refusal holds in the other direction too: the dispenser and an opened scope are separate
    // objects, and neither hands out the other's interface.
    EXPECT_EQ(E_NOINTERFACE, dispenser->QueryInterface(IID_IMetaDataImport, &none));
}

// Opens straight into IMetaDataImport2 and then calls a method that only this interface has, so a
// pointer to a lesser interface would not do.
TEST(OpenScope, OpensAFileForTheSecondImportInterface)
{
    TempFile file("Small.dll", SmallImage());
    Ref<IMetaDataImport2> import;
    auto dispenser = Dispenser();
    // OpenScope takes a UTF-16 string, so the path goes through UTF-8 first. The string is kept in
    // a local because the call receives only a pointer into it.
    std::u16string path = Utf8ToUtf16(file.Path().string());
    ASSERT_EQ(S_OK, dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataImport2, import.Out()));
    auto types = TypeDefs(import.get());
    ASSERT_EQ(1u, types.size());
    std::vector<mdToken> generics;
    // A type without generic parameters is not an error: the helper must reach the end with S_OK
    // and leave the list empty.
    EXPECT_EQ(S_OK, EnumerateAll(import.get(), [&](HCORENUM* e, mdToken* t, ULONG c, ULONG* n) {
                  return import->EnumGenericParams(e, types[0], t, c, n);
              }, generics));
    EXPECT_TRUE(generics.empty());
}

TEST(OpenScope, OpensAFileAndItsInterfacesOutliveTheDispenser)
{
    TempFile file("Small.dll", SmallImage());
    Ref<IMetaDataImport> import;
    {
        // The dispenser's reference ends with this block, so everything below runs on the import
        // interface alone.
        auto dispenser = Dispenser();
        std::u16string path = Utf8ToUtf16(file.Path().string());
        ASSERT_EQ(S_OK, dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataImport, import.Out()));
    }
    auto types = TypeDefs(import.get());
    ASSERT_EQ(1u, types.size());
    EXPECT_EQ("Demo.Shown", TypeDefName(import.get(), types[0]));
}

TEST(OpenScope, ReadsTheFileWholeSoThatLaterChangesDoNotReachIt)
{
    TempFile file("Changing.dll", SmallImage());
    Scope s;
    ASSERT_EQ(S_OK, OpenFile(file.Path(), s));
    auto types = TypeDefs(s.import.get());
    ASSERT_EQ(1u, types.size());
    auto properties = Properties(s.import.get(), types[0]);
    ASSERT_EQ(1u, properties.size());
    // Filled in before the file is changed and read only afterwards, so it checks that a pointer
    // already handed out still leads to the old bytes.
    PCCOR_SIGNATURE signature = nullptr;
    ULONG size = 0;
    ASSERT_EQ(S_OK,
              s.import->GetPropertyProps(properties[0], nullptr, nullptr, 0, nullptr, nullptr, &signature, &size,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr));

    // Truncating in place keeps the same file on disk. Had the reader mapped the file instead of
    // copying it, touching a page past the new end would raise SIGBUS.
    std::filesystem::resize_file(file.Path(), 0);
    // The temporary stream is closed at the end of this statement, so the new content has been
    // written before the checks below.
    std::ofstream(file.Path(), std::ios::binary) << "rewritten by a build";

    // The name is looked up anew after the rewrite, while the signature below goes through the old
    // pointer. Together they cover fresh reads and pointers already given out.
    EXPECT_EQ("Demo.Shown", TypeDefName(s.import.get(), types[0]));
    EXPECT_EQ((std::vector<std::uint8_t>{0x28, 0x00, ELEMENT_TYPE_STRING}), std::vector<std::uint8_t>(signature, signature + size));
}

TEST(OpenScope, TakesPathsOfAnyCharacters)
{
    // The name mixes accented Latin letters with CJK characters, so a path conversion that keeps
    // only ASCII or one code page would not find the file.
    TempFile file("Ünïcödé 名前.dll", SmallImage());
    Scope s;
    EXPECT_EQ(S_OK, OpenFile(file.Path(), s));
}

TEST(OpenScope, GivesTheFailureCodeOfEachWayAPathFails)
{
    TempFile file("Small.dll", SmallImage());
    TempFile text("notes.txt", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const auto folder = file.Path().parent_path();
    const std::filesystem::path fifo = folder / "pipe.dll";
    // Opening a pipe for reading normally waits until a writer appears, and none ever does here.
    // The reader must therefore notice the file's kind, or this test would hang instead of
    // failing.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    struct Case {
        const char* what;
        std::filesystem::path path;
        HRESULT expected;
    };
    // A missing last component gives the file-not-found code, while a missing or unusable
    // component before it gives the path-not-found code. A folder exists but cannot be read as a
    // file, hence access denied.
    const Case cases[] = {
        {"no file there", folder / "missing.dll", HRESULT_FILE_NOT_FOUND},
        {"a missing folder", folder / "missing" / "Small.dll", HRESULT_PATH_NOT_FOUND},
        {"a file used as a folder", file.Path() / "Small.dll", HRESULT_PATH_NOT_FOUND},
        {"a folder", folder, HRESULT_ACCESS_DENIED},
        {"a pipe, which could block", fifo, E_FAIL},
        {"a file that is not an image", text.Path(), COR_E_BADIMAGEFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scope s;
        EXPECT_EQ(c.expected, OpenFile(c.path, s));
        // A failed open must leave the scope's import interface empty, whatever the code.
        EXPECT_FALSE(s.import);
    }
}

// A code no open gives: the child could not give up root.
constexpr HRESULT kStillPrivileged = static_cast<HRESULT>(0x8000FFFFu);

// What opening the file gives a user whom permissions bind. Root may read any file, so as root the open
// runs in a child that has given up root for nobody's account and reports its HRESULT through a pipe.
std::optional<HRESULT> OpenWithoutPrivilege(const std::filesystem::path& path)
{
    Scope s;
    // Without root's rights, permissions already bind this process, so the open runs directly and
    // no child is needed.
    if (::geteuid() != 0)
        return OpenFile(path, s);
    // The child writes its result to ends[1] and the parent reads it from ends[0].
    int ends[2];
    if (::pipe(ends) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // Stays in place if any step of giving up root fails, so the parent can tell this apart
        // from a result of the open itself.
        HRESULT hr = kStillPrivileged;
        // The order matters: changing groups needs root's rights, so setuid comes last. Were it
        // first, the two other calls would fail. The && chain also keeps the file from being
        // opened while any right is left.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            hr = OpenFile(path, s);
        // The child leaves through _exit, so it neither runs the parent's exit handlers nor
        // returns into the test runner, which would run the remaining tests a second time.
        const bool written = ::write(ends[1], &hr, sizeof hr) == static_cast<ssize_t>(sizeof hr);
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    HRESULT hr = 0;
    // The parent has closed its own write end, so a child that dies without writing makes read
    // return 0 instead of waiting forever. A failed fork gives -1 and skips the read.
    const bool read = child > 0 && ::read(ends[0], &hr, sizeof hr) == static_cast<ssize_t>(sizeof hr);
    ::close(ends[0]);
    // Reaps the child so that no zombie remains. This comes after the read, which has already
    // waited for the result or for the child's end.
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    // Both a missing result and the marker become an empty optional, which means that nothing was
    // learned about the file.
    if (!read || hr == kStillPrivileged)
        return std::nullopt;
    return hr;
}

TEST(OpenScope, RefusesAFileItMayNotRead)
{
    TempFile file("Locked.dll", SmallImage());
    const auto readable = OpenWithoutPrivilege(file.Path());
    if (!readable)
        GTEST_SKIP() << "running as root, and root's privileges could not be given up in a child";
    // The same user reads the file before it is locked, so that the refusals below are the locks' doing.
    EXPECT_EQ(S_OK, *readable);
    // First the file itself loses every permission while its folder can still be searched, so the
    // refusal comes from the file.
    std::filesystem::permissions(file.Path(), std::filesystem::perms::none);
    // The optional is compared with the code directly. An empty one equals no code, so a child
    // that fails to give up root here fails the test.
    EXPECT_EQ(HRESULT_ACCESS_DENIED, OpenWithoutPrivilege(file.Path()));
    // Now the folder is locked too, so the path cannot even be looked up. This must give access
    // denied and not a missing file.
    std::filesystem::permissions(file.Path().parent_path(), std::filesystem::perms::none);
    EXPECT_EQ(HRESULT_ACCESS_DENIED, OpenWithoutPrivilege(file.Path()));
}

TEST(OpenScope, RefusesBadArguments)
{
    TempFile file("Small.dll", SmallImage());
    auto dispenser = Dispenser();
    std::u16string path = Utf8ToUtf16(file.Path().string());
    // One reference serves all calls. It must still be empty after the failing ones, which is
    // checked just before the call that succeeds.
    Ref<IUnknown> scope;
    EXPECT_EQ(E_INVALIDARG, dispenser->OpenScope(nullptr, ofRead, IID_IMetaDataImport, scope.Out()));
    EXPECT_EQ(E_INVALIDARG, dispenser->OpenScope(u"", ofRead, IID_IMetaDataImport, scope.Out()));
    // The path is a good one here, so the open mode alone causes the refusal.
    EXPECT_EQ(E_INVALIDARG, dispenser->OpenScope(path.c_str(), ofWrite, IID_IMetaDataImport, scope.Out()));
    EXPECT_EQ(E_NOINTERFACE, dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataDispenser, scope.Out()));
    EXPECT_EQ(E_POINTER, dispenser->OpenScope(path.c_str(), ofRead, IID_IMetaDataImport, nullptr));
    EXPECT_FALSE(scope);
    // The same path and mode with a supported interface succeed, which shows that the refusals
    // above were not caused by the file.
    EXPECT_EQ(S_OK, dispenser->OpenScope(path.c_str(), ofRead, IID_IUnknown, scope.Out()));
}

} // namespace
