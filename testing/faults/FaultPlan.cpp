/*
 * Logs and counts the operations that wrappers report and decides in Enter which of them fail, by
 * overall call number or by operation name and occurrence; the other methods keep the tallies that
 * tests read.
 */
#include "testing/faults/FaultPlan.h"

namespace Orvendal::Testing {

void FaultPlan::FailCall(std::size_t callNumber, HRESULT hr)
{
    m_FailCall = callNumber;
    m_FailCallResult = hr;
}

void FaultPlan::FailOperation(std::string_view operation, HRESULT hr, std::size_t occurrence)
{
    m_OperationFailures.push_back({std::string(operation), occurrence, hr});
}

std::size_t FaultPlan::CallsOf(std::string_view operation) const
{
    const auto found = m_CountByOperation.find(operation);
    return found == m_CountByOperation.end() ? 0 : found->second;
}

// Logs and counts before it looks for a failure, so a call that is made to fail still takes its
// number.
HRESULT FaultPlan::Enter(std::string_view operation, bool isMetadataCall)
{
    m_Log.emplace_back(operation);
    auto counted = m_CountByOperation.find(operation);
    if (counted == m_CountByOperation.end())
        counted = m_CountByOperation.emplace(std::string(operation), 0).first;
    const std::size_t occurrence = ++counted->second;
    // After FailCall(3, hr) the third metadata call raises m_Calls from 2 to 3 and matches. The
    // default 0 cannot match, because the count is raised before the comparison.
    if (isMetadataCall && ++m_Calls == m_FailCall) {
        m_Injected = true;
        return m_FailCallResult;
    }
    for (const auto& failure : m_OperationFailures)
        if (failure.operation == operation && failure.occurrence == occurrence) {
            m_Injected = true;
            return failure.hr;
        }
    return 0;
}

void FaultPlan::WrapperCreated() noexcept
{
    ++m_LiveWrappers;
    ++m_References;
}

void FaultPlan::WrapperDestroyed() noexcept
{
    --m_LiveWrappers;
}

void FaultPlan::ReferenceReleased(std::string_view interfaceName)
{
    --m_References;
    m_Releases.emplace_back(interfaceName);
}

void FaultPlan::HandleOpened(HCORENUM hEnum)
{
    m_Handles.insert(hEnum);
}

void FaultPlan::HandleClosed(HCORENUM hEnum)
{
    m_Handles.erase(hEnum);
}

} // namespace Orvendal::Testing
