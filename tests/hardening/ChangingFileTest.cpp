// A build may rewrite or truncate a file while a tool holds its scope open: the scope keeps answering from
// what it read when it opened the file.
#include "testing/faults/Wrappers.h"
#include "testing/walk/ModelWalk.h"
#include "testing/seeds/SeedImages.h"
#include "tests/hardening/TempFolder.h"

#include <gtest/gtest.h>

#include "Orvendal/metadata/IMetaDataDispenser.h"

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

// The real dispenser, which runs a change of the file right after the first file it opens.
class ChangingDispenser final : public IMetaDataDispenser {
public:
    ChangingDispenser(IMetaDataDispenser* pReal, std::function<void()> change)
        : m_pReal(pReal), m_Change(std::move(change))
    {
        m_pReal->AddRef();
    }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (!(riid == IID_IMetaDataDispenser || riid == IID_IUnknown))
            return E_NOINTERFACE;
        AddRef();
        *ppvObject = static_cast<IMetaDataDispenser*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_References; }
    ULONG Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT OpenScope(const WCHAR* szScope, DWORD dwOpenFlags, REFIID riid, IUnknown** ppIUnk) override
    {
        const HRESULT hr = m_pReal->OpenScope(szScope, dwOpenFlags, riid, ppIUnk);
        if (m_Change) {
            m_Change();
            m_Change = nullptr;
        }
        return hr;
    }

private:
    ~ChangingDispenser() override { m_pReal->Release(); }

    IMetaDataDispenser* m_pReal;
    std::function<void()> m_Change;
    ULONG m_References = 1;
};

class ChangingMetaData : public MetaData {
public:
    explicit ChangingMetaData(std::function<void()> change) : m_Change(std::move(change)) {}

protected:
    HRESULT CreateDispenserObject(IUnknown** ppUnknown) const override
    {
        IMetaDataDispenser* pReal = nullptr;
        if (const HRESULT hr = Testing::CreateRealDispenser(&pReal); FAILED(hr))
            return hr;
        *ppUnknown = new ChangingDispenser(pReal, m_Change);
        pReal->Release();
        return S_OK;
    }

private:
    std::function<void()> m_Change;
};

// The model opens the file twice, once per interface, on one dispenser: the second open shares the image
// of the first, so a file rewritten between the two opens still gives one whole scope of the first file.
TEST(ChangingFile, ARewriteBetweenTheTwoOpensLeavesTheScopeWhole)
{
    const TempFolder folder;
    const auto file = folder.Path() / "Changing.dll";
    WriteBytes(file, SeedBytes("everything"));
    const ScopeSnapshot first = Snapshot(*MetaData().OpenScope(file));
    WriteBytes(file, SeedBytes("type-names"));
    const ScopeSnapshot second = Snapshot(*MetaData().OpenScope(file));
    ASSERT_NE(first.name, second.name);
    ASSERT_NE(first.assemblyRefs, second.assemblyRefs);
    ASSERT_NE(first.xmlns, second.xmlns);
    WriteBytes(file, SeedBytes("everything"));

    const auto scope = ChangingMetaData([&] { WriteBytes(file, SeedBytes("type-names")); }).OpenScope(file);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(Snapshot(*scope), first);
    // The file did change: the next scope is the new file.
    EXPECT_EQ(Snapshot(*MetaData().OpenScope(file)), second);
}

} // namespace
} // namespace Orvendal::Hardening
