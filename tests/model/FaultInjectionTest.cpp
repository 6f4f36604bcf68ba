/*
 * Makes metadata calls fail one at a time and checks what the caller sees and that nothing is left
 * behind. Each FaultPlan counts the calls and references made through the MetaData wrapped around
 * it; a fault is set on it before the load or read it is meant for, and its counts are compared
 * afterwards. Loads run on a written image and on corpus files, reads on a small scope that is
 * already open. Creating the dispenser is tested apart, because those steps come before the first
 * counted call and raise ComError instead of a bare HRESULT.
 */
#include "tests/model/ModelTestSupport.h"

#include "testing/faults/Wrappers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

namespace Orvendal::Testing {
namespace {

using Opener = std::function<std::shared_ptr<MetaDataScope>(const MetaData&)>;

// The names stand in release order and are compared from the end, so the last n of them are what n
// opening steps took.
const std::vector<std::string> kOpenerReleases = {"IMetaDataAssemblyImport", "IMetaDataImport", "IMetaDataDispenser"};

// The opener releases last what it took, in its order: calls 1 and 2 open the two interfaces, so a failure
// of the first leaves only the dispenser to release, and of the second the import interface and the
// dispenser.
bool EndsWithOpenersReleases(const FaultPlan& plan, std::size_t failedCall)
{
    // Failed call 1 gives 1 and compares the dispenser alone, 2 gives the last two names, and 3 or
    // more gives all three.
    const auto taken = static_cast<std::ptrdiff_t>(std::min<std::size_t>(failedCall, kOpenerReleases.size()));
    const auto& releases = plan.Releases();
    // The size test comes first: with fewer releases than names, releases.end() - taken would
    // point before the start of the list.
    return static_cast<std::ptrdiff_t>(releases.size()) >= taken &&
           std::equal(kOpenerReleases.end() - taken, kOpenerReleases.end(), releases.end() - taken);
}

// A distinct failure for each call number, so that the value thrown shows which call failed.
HRESULT InjectedFailure(std::size_t callNumber)
{
    // Call 5 becomes 0x80DA0005, and the top bit marks it as a failure. Only 16 bits of the number
    // fit, so calls 65536 apart share a value; the check on the load therefore compares the number
    // of calls as well.
    return static_cast<HRESULT>(0x80DA0000u | (callNumber & 0xFFFF));
}

// Every call of a load, or for a long load its first and last stretches and an even spread between;
// ORVENDAL_EVERY_FAULT=1 in the environment tries every call of every load.
std::vector<std::size_t> CallsToFail(std::size_t total)
{
    constexpr std::size_t kEveryCallUpTo = 2000;
    constexpr std::size_t kStretch = 300;
    if (total <= kEveryCallUpTo || std::getenv("ORVENDAL_EVERY_FAULT") != nullptr) {
        std::vector<std::size_t> all(total);
        for (std::size_t i = 0; i < total; ++i)
            all[i] = i + 1;
        return all;
    }
    // The three series overlap, so a set drops the duplicates; it also hands the numbers back in
    // ascending order. At most 900 are chosen.
    std::set<std::size_t> chosen;
    for (std::size_t i = 1; i <= kStretch; ++i) {
        chosen.insert(i);
        chosen.insert(total + 1 - i);
        // A total of 3000 gives 10, 20 and so on up to 3000. Call 0 cannot come out, since total
        // is above 2000 here and i = 1 already gives 6 or more.
        chosen.insert(i * total / kStretch);
    }
    return {chosen.begin(), chosen.end()};
}

// Loads once to count the metadata calls, then fails each chosen call in turn: the load throws that
// failure, makes no call after it, and leaves no reference and no enumeration handle behind.
void ExpectEveryFailureToReleaseEverything(const Opener& open)
{
    std::size_t total = 0;
    {
        const auto plan = std::make_shared<FaultPlan>();
        const auto scope = open(WrappedMetaData(plan));
        ASSERT_NE(scope, nullptr);
        total = plan->Calls();
        // Checked while the scope is still alive: a finished load has closed its enumerations by
        // itself, without waiting for the scope to go.
        EXPECT_EQ(plan->OpenHandles(), 0u);
    }
    // Calls 1 and 2 open the interfaces, so a count above 2 shows that the load went on to read
    // something.
    ASSERT_GT(total, 2u);
    ::testing::Test::RecordProperty("metadata_calls", static_cast<int>(total));
    ::testing::Test::RecordProperty("calls_failed", static_cast<int>(CallsToFail(total).size()));

    std::size_t failing = 0;
    for (const std::size_t call : CallsToFail(total)) {
        // A fresh plan starts counting at 0, so a call number means the same call here as in the
        // counting run.
        const auto plan = std::make_shared<FaultPlan>();
        plan->FailCall(call, InjectedFailure(call));
        // Stays 0 when the load throws nothing. No injected failure equals 0, so a swallowed
        // failure counts as unbalanced.
        HRESULT thrown = 0;
        try {
            open(WrappedMetaData(plan));
        } catch (HRESULT hr) {
            thrown = hr;
        }
        // Calls() equals call when the load got as far as the failing call and made none after it.
        const bool balanced = thrown == InjectedFailure(call) && plan->Calls() == call && plan->References() == 0 &&
                              plan->LiveWrappers() == 0 && plan->OpenHandles() == 0 &&
                              EndsWithOpenersReleases(*plan, call);
        // The increment sits in the condition so that failures past the fifth are still counted
        // for the check after the loop, though no longer described.
        if (!balanced && ++failing <= 5)
            ADD_FAILURE() << "call " << call << " of " << total << " (" << plan->Log().back() << "): thrown 0x"
                          << std::hex << static_cast<unsigned>(thrown) << std::dec << ", calls " << plan->Calls()
                          << ", references " << plan->References() << ", wrappers " << plan->LiveWrappers()
                          << ", handles " << plan->OpenHandles();
    }
    EXPECT_EQ(failing, 0u) << "of " << CallsToFail(total).size() << " calls tried";
}

// Every loading step with more than one batch where there are batches: XML namespace definitions,
// assembly references, types with properties, attributes through MemberRef and MethodDef constructors.
ImageWriter EveryStep()
{
    ImageWriter writer;
    const mdAssembly assembly = writer.Assembly("EveryStep");
    const mdAssemblyRef markup = writer.AssemblyRef("Markup");
    for (int i = 0; i < 11; ++i)
        writer.AssemblyRef(Numbered("Ref", i));
    const mdMemberRef xmlns = writer.AttributeConstructor(markup, "System.Windows.Markup", "XmlnsDefinitionAttribute");
    for (int i = 0; i < 11; ++i)
        writer.CustomAttribute(assembly, xmlns,
                               Join({{0x01, 0x00}, SerString("urn:x"), SerString(Numbered("N", i)), {0x00, 0x00}}));
    const mdTypeRef remote = writer.TypeRef(markup, "Documents", "InlineCollection");
    // This attribute class is defined in the image itself, so its constructor is a MethodDef; the
    // Windows.UI.Xaml one is reached through a MemberRef.
    const mdTypeDef wpfClass = writer.TypeDef(tdPublic, "System.Windows.Markup", "ContentPropertyAttribute");
    const mdMethodDef wpf = writer.MethodDef(wpfClass, ".ctor", {0x20, 0x01, 0x01, 0x0E});
    const mdMemberRef winRt = writer.AttributeConstructor(markup, "Windows.UI.Xaml.Markup", "ContentPropertyAttribute");
    // T3, T7 and T11 are not public. T0 gets 12 properties and the other T types 2, so P0 and P1,
    // which the two attributes name, exist on each of them.
    for (int t = 0; t < 12; ++t) {
        const mdTypeDef type = writer.TypeDef(t % 4 == 3 ? tdNotPublic : tdPublic, "N", Numbered("T", t));
        for (int p = 0; p < (t == 0 ? 12 : 2); ++p)
            writer.Property(type, Numbered("P", p), PropertySig(0x12, remote));
        writer.CustomAttribute(type, wpf, Join({{0x01, 0x00}, SerString("P0"), {0x00, 0x00}}));
        writer.CustomAttribute(type, winRt, Join({{0x01, 0x00, 0x01, 0x00, 0x53, 0x0E}, SerString("Name"), SerString("P1")}));
    }
    return writer;
}

TEST(FaultInjection, EveryCallOfAWrittenLoad)
{
    // The file has to last for the whole test, as each failing load opens it again; OpenWritten
    // would remove it after the first.
    const WrittenFile file(EveryStep());
    ExpectEveryFailureToReleaseEverything([&](const MetaData& metaData) { return metaData.OpenScope(file.Path()); });
}

class CorpusFaults : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusFaults, CallsOfARealLoad)
{
    ORVENDAL_CORPUS_FILE(path, GetParam());
    ExpectEveryFailureToReleaseEverything([&](const MetaData& metaData) { return metaData.OpenScope(path); });
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFaults,
                         ::testing::Values("System.Xaml.dll", "WindowsBase.dll", "Windows.Foundation.winmd",
                                           "Windows.AI.winmd", "Windows.Graphics.winmd", "Windows.UI.Xaml.winmd"),
                         [](const auto& test) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so System.Xaml.dll becomes System_Xaml_dll.
                             std::string name = test.param;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

TEST(FaultInjection, SuccessfulOpenReleasesTheOpenersReferencesInOrder)
{
    const WrittenFile file(EveryStep());
    const auto plan = std::make_shared<FaultPlan>();
    const auto scope = WrappedMetaData(plan).OpenScope(file.Path());
    EXPECT_TRUE(EndsWithOpenersReleases(*plan, kOpenerReleases.size()));
    // The scope is still alive and accounts for these two references.
    EXPECT_EQ(plan->References(), 2);
}

TEST(FaultInjection, ActivationFailuresRaiseTheComError)
{
    // E_NOINTERFACE arrives as E_POINTER whether the creation or the query reports it; the other
    // codes arrive unchanged.
    const struct {
        const char* what;
        const char* operation;
        HRESULT failure;
        HRESULT raised;
    } cases[] = {
        {"class not registered", "CreateInstance", REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
        {"creation without the interface", "CreateInstance", E_NOINTERFACE, E_POINTER},
        {"no dispenser interface", "QueryInterface", E_NOINTERFACE, E_POINTER},
        {"out of memory", "QueryInterface", E_OUTOFMEMORY, E_OUTOFMEMORY},
    };
    const WrittenFile file(EveryStep());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = std::make_shared<FaultPlan>();
        // Chosen by name, not by number: these steps are not counted as calls, which is why
        // Calls() stays 0 below.
        plan->FailOperation(c.operation, c.failure);
        try {
            WrappedMetaData(plan).OpenScope(file.Path());
            ADD_FAILURE() << "nothing raised";
        } catch (const ComError& error) {
            EXPECT_EQ(error.Error(), c.raised);
        }
        // Shows that the error came from the planned fault and not from some other activation
        // problem.
        EXPECT_TRUE(plan->Injected());
        EXPECT_EQ(plan->Calls(), 0u);
        EXPECT_EQ(plan->References(), 0);
        EXPECT_EQ(plan->LiveWrappers(), 0u);
    }
}

// The reads made on demand after loading.
class OnDemandFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageWriter writer;
        writer.Assembly("OnDemand");
        const mdAssemblyRef other = writer.AssemblyRef("Other");
        const mdTypeRef remote = writer.TypeRef(other, "Documents", "InlineCollection");
        const mdTypeDef base = writer.TypeDef(tdPublic, "N", "Base");
        // The base is named by a reference scoped to this module, not by Base's own token, so
        // finding the parent takes a metadata call that can be made to fail.
        const mdTypeDef derived = writer.TypeDef(tdPublic, "N", "Derived", writer.TypeRef(mdModuleSelf, "N", "Base"));
        writer.Property(derived, "Inlines", PropertySig(0x12, remote));
        (void)base;
        m_Scope = OpenWritten(writer, WrappedMetaData(m_Plan));
        m_Derived = m_Scope->TypeDefs().GetByName(u"N.Derived");
        ASSERT_NE(m_Derived, nullptr);
    }

    // Counts on from what the load has used: after 40 calls, call 41 fails. Any metadata read
    // between this and the call under test would take the fault instead.
    void FailNextCall(HRESULT hr) { m_Plan->FailCall(m_Plan->Calls() + 1, hr); }

    std::shared_ptr<FaultPlan> m_Plan = std::make_shared<FaultPlan>();
    std::shared_ptr<MetaDataScope> m_Scope;
    std::shared_ptr<TypeDef> m_Derived;
};

TEST_F(OnDemandFaults, IsInlineCollectionThrowsTheFailure)
{
    FailNextCall(E_OUTOFMEMORY);
    EXPECT_EQ([&] {
        try {
            m_Derived->GetProperty(u"Inlines")->IsInlineCollection();
        } catch (HRESULT hr) {
            return hr;
        }
        return S_OK;
    }(), E_OUTOFMEMORY);
    // The failure was not kept as an answer: the same property asks again and gets true.
    EXPECT_TRUE(m_Derived->GetProperty(u"Inlines")->IsInlineCollection());
}

TEST_F(OnDemandFaults, ParentAnswersNullAndLooksAgainNextTime)
{
    FailNextCall(E_OUTOFMEMORY);
    EXPECT_EQ(m_Derived->Parent(), nullptr);
    // Null alone could mean that no parent was found; this shows that the fault was reached.
    EXPECT_TRUE(m_Plan->Injected());
    EXPECT_EQ(m_Derived->Parent(), m_Scope->TypeDefs().GetByName(u"N.Base"));
}

TEST_F(OnDemandFaults, ExternalParentThrowsWithBothOutputsNull)
{
    // Both outputs start with a value, so finding them null proves that the method cleared them
    // although it threw.
    std::optional<std::u16string> name = u"stale";
    auto assemblyRef = std::make_shared<AssemblyRef>(u"stale", 0x23000009);
    FailNextCall(E_OUTOFMEMORY);
    try {
        m_Derived->ExternalParent(name, assemblyRef);
        ADD_FAILURE() << "nothing thrown";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_OUTOFMEMORY);
    }
    EXPECT_EQ(name, std::nullopt);
    EXPECT_EQ(assemblyRef, nullptr);
}

} // namespace
} // namespace Orvendal::Testing
