/*
 * Repeats scope loads and later reads with one chosen metadata call made to fail, and judges each
 * run by what came out and by what its FaultPlan still counts as held. A run without a fault comes
 * first and gives the number of calls and, for on-demand reads, the expected answers with the
 * calls behind each. Every run has a fresh plan, so numbering starts over. The comparison relies
 * on calls coming in the same order each time, so that a number means the same call in both runs.
 */
#include "tests/hardening/FaultSweep.h"

#include "testing/faults/Wrappers.h"

#include "Orvendal/Orvendal.h"

#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define ORVENDAL_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature; the test is nested because a preprocessor without it could
// not parse the call even after a defined() check on the same line.
#define ORVENDAL_LEAK_CHECKER 1
#endif
#endif
#ifdef ORVENDAL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace Orvendal::Hardening {
namespace {

using Testing::FaultPlan;
using Testing::WrappedMetaData;

constexpr std::size_t kFailuresDescribed = 5;

// Whether the plan's wrappers are all gone: no reference held, no wrapper alive, no handle open.
bool NothingLeftBehind(const FaultPlan& plan)
{
    return plan.References() == 0 && plan.LiveWrappers() == 0 && plan.OpenHandles() == 0;
}

std::string Describe(const FaultPlan& plan)
{
    std::ostringstream text;
    text << "references " << plan.References() << ", wrappers " << plan.LiveWrappers() << ", handles "
         << plan.OpenHandles() << ", calls " << plan.Calls();
    return text.str();
}

// Every fault is counted, but only the first kFailuresDescribed failures keep their text, so tried
// minus survived can exceed the size of failures.
void Count(SweepFigures& figures, bool survived, const std::string& description)
{
    ++figures.tried;
    if (survived)
        ++figures.survived;
    else if (figures.failures.size() < kFailuresDescribed)
        figures.failures.push_back(description);
}

// The unsigned cast makes a failure print as its usual eight digits, E_FAIL as 0x80004005.
std::string Hex(HRESULT hr)
{
    std::ostringstream text;
    text << "0x" << std::hex << static_cast<std::uint32_t>(hr);
    return text.str();
}

// One read that goes back to metadata after loading: what it answered, and the calls it made.
struct OnDemandRead {
    enum class Kind { InlineCollection, Parent, ExternalParent } kind = Kind::InlineCollection;
    std::optional<std::u16string> answer; // "true"/"false", a parent's full name, an external parent's name
    std::optional<mdAssemblyRef> assemblyRef;
    HRESULT thrown = 0;
    // With 40 calls made before a read, one that makes two calls gets 41..42 and one that makes
    // none gets 41..40.
    std::size_t firstCall = 0, lastCall = 0; // the calls it made are firstCall..lastCall; none when first > last

    // The call range is left out on purpose: a read cut short by a fault makes fewer calls, which
    // shifts the numbers of the reads after it.
    bool SameAnswer(const OnDemandRead& other) const
    {
        return answer == other.answer && assemblyRef == other.assemblyRef && thrown == other.thrown;
    }
};

// Each on-demand read of the scope once, in a fixed order, numbered by the plan's calls.
std::vector<OnDemandRead> ReadOnDemand(MetaDataScope& scope, const FaultPlan& plan)
{
    std::vector<OnDemandRead> reads;
    // Wraps one read: notes the plan's call count on both sides and turns a thrown HRESULT into
    // part of the result, so the reads after it still run.
    const auto read = [&](OnDemandRead::Kind kind, auto body) {
        OnDemandRead done;
        done.kind = kind;
        done.firstCall = plan.Calls() + 1;
        try {
            body(done);
        } catch (HRESULT hr) {
            done.thrown = hr;
        }
        done.lastCall = plan.Calls();
        reads.push_back(std::move(done));
    };
    for (const auto& pType : scope.TypeDefValues()) {
        for (const auto& pProperty : pType->PropertyDefs())
            read(OnDemandRead::Kind::InlineCollection, [&](OnDemandRead& done) {
                done.answer = pProperty->IsInlineCollection() ? u"true" : u"false";
            });
        read(OnDemandRead::Kind::Parent, [&](OnDemandRead& done) {
            if (const auto pParent = pType->Parent())
                done.answer = pParent->FullName();
        });
        read(OnDemandRead::Kind::ExternalParent, [&](OnDemandRead& done) {
            std::shared_ptr<AssemblyRef> assemblyRef;
            pType->ExternalParent(done.answer, assemblyRef);
            if (assemblyRef)
                done.assemblyRef = assemblyRef->Token();
        });
    }
    return reads;
}

// What a read answers when one of its calls fails: Parent finds nothing, the others throw the failure.
OnDemandRead Failed(const OnDemandRead& read, HRESULT hr)
{
    // The answer and assemblyRef stay empty, so a read that filled in either before failing does
    // not match.
    OnDemandRead failed;
    failed.kind = read.kind;
    if (read.kind != OnDemandRead::Kind::Parent)
        failed.thrown = hr;
    return failed;
}

} // namespace

HRESULT InjectedFailure(std::size_t callNumber)
{
    return callNumber % 2 ? E_FAIL : CLDB_E_FILE_CORRUPT;
}

// Total 10 with stride 4 gives 1, 5, 9 and 10, while total 9 gives 1, 5, 9 without repeating the
// last. A total of 0 gives an empty list. The stride must be at least 1, or the loop would not
// advance.
std::vector<std::size_t> CallsToFail(std::size_t total, std::size_t stride)
{
    std::vector<std::size_t> calls;
    for (std::size_t call = 1; call <= total; call += stride)
        calls.push_back(call);
    if (!calls.empty() && calls.back() != total)
        calls.push_back(total);
    return calls;
}

std::size_t CountLoadCalls(const std::filesystem::path& file)
{
    const auto plan = std::make_shared<FaultPlan>();
    try {
        WrappedMetaData(plan).OpenScope(file);
    } catch (HRESULT) {
        // A refused file is swept up to the call that refused it.
    } catch (const std::invalid_argument&) {
        // So is one with two public types of one name.
    }
    return plan->Calls();
}

SweepFigures SweepLoad(const std::filesystem::path& file, const std::vector<std::size_t>& callsToFail)
{
    SweepFigures figures;
    figures.calls = CountLoadCalls(file);
    for (const std::size_t call : callsToFail) {
        const auto plan = std::make_shared<FaultPlan>();
        const HRESULT injected = InjectedFailure(call);
        // Has to be set before OpenScope, because the load itself makes the call that is to fail.
        plan->FailCall(call, injected);
        std::string outcome = "no exception";
        HRESULT thrown = 0;
        try {
            WrappedMetaData(plan).OpenScope(file);
        } catch (HRESULT hr) {
            thrown = hr;
            outcome = "threw " + Hex(hr);
        } catch (const std::exception& error) {
            outcome = std::string("threw another exception: ") + error.what();
        }
        // Both injected codes are nonzero, so a run that threw nothing, or something other than an
        // HRESULT, leaves thrown at 0 and does not pass. Calls() equal to call means the load
        // stopped at the failed call.
        const bool survived = thrown == injected && plan->Injected() && plan->Calls() == call && NothingLeftBehind(*plan);
        Count(figures, survived,
              "load call " + std::to_string(call) + " failed with " + Hex(injected) + ": " + outcome + ", " + Describe(*plan));
    }
    return figures;
}

// An exception from the fault-free load, as for a refused file, passes to the caller, since there
// are no reads to sweep.
SweepFigures SweepOnDemandReads(const std::filesystem::path& file, std::size_t stride)
{
    SweepFigures figures;
    std::vector<OnDemandRead> expected;
    std::size_t loadCalls = 0;
    {
        const auto plan = std::make_shared<FaultPlan>();
        const auto scope = WrappedMetaData(plan).OpenScope(file);
        loadCalls = plan->Calls();
        expected = ReadOnDemand(*scope, *plan);
        // Only the calls after the load count here, so the offsets below start at 1 with the first
        // call after it.
        figures.calls = plan->Calls() - loadCalls;
    }

    for (const std::size_t offset : CallsToFail(figures.calls, stride)) {
        // After a load of 200 calls, offset 3 is call 203 of the plan; the load runs through
        // untouched and the fault falls in the reads.
        const std::size_t call = loadCalls + offset;
        const HRESULT injected = InjectedFailure(call);
        const auto plan = std::make_shared<FaultPlan>();
        plan->FailCall(call, injected);
        auto scope = WrappedMetaData(plan).OpenScope(file);
        const auto reads = ReadOnDemand(*scope, *plan);
        // The scope must be gone before the plan's counts are checked, or what it still holds
        // would look left behind. The reads keep strings and tokens of their own, so they can be
        // compared afterwards.
        scope->Dispose();
        scope.reset();

        bool answersAsExpected = reads.size() == expected.size();
        std::size_t failedRead = reads.size();
        for (std::size_t i = 0; answersAsExpected && i < reads.size(); ++i) {
            // The ranges of the fault-free run apply, as both runs make the same calls up to the
            // fault. Ranges do not overlap, so at most one read matches: call 203 falls in a read
            // with 202..204, which must then answer as Failed says.
            const bool madeTheCall = expected[i].firstCall <= call && call <= expected[i].lastCall;
            if (madeTheCall)
                failedRead = i;
            answersAsExpected = reads[i].SameAnswer(madeTheCall ? Failed(expected[i], injected) : expected[i]);
        }
        // failedRead still at reads.size() means that no read compared had made the call. A fault
        // between reads, such as while listing properties, therefore counts as not survived.
        const bool survived = answersAsExpected && failedRead < reads.size() && plan->Injected() && NothingLeftBehind(*plan);
        Count(figures, survived,
              "on-demand call " + std::to_string(call) + " failed with " + Hex(injected) + ": read " +
                  std::to_string(failedRead) + " of " + std::to_string(reads.size()) +
                  (answersAsExpected ? ", answers as expected, " : ", answers differ, ") + Describe(*plan));
    }
    return figures;
}

bool LeaksFound()
{
#ifdef ORVENDAL_LEAK_CHECKER
    // The recoverable check returns its finding and lets the process go on, so a test can report
    // the leak and later checks can still run.
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

} // namespace Orvendal::Hardening
