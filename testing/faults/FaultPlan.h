#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

// What the wrappers of one test share: the calls they forwarded, the failure to inject, the references
// and enumeration handles outstanding.
//
// A metadata call is any operation of a wrapped dispenser, IMetaDataImport or IMetaDataAssemblyImport
// except AddRef, Release, QueryInterface and CloseEnum (which cannot fail). Activation steps
// ("CreateInstance", "QueryInterface") are recorded and can be failed by name, but are not numbered.
class FaultPlan {
public:
    // Makes the metadata call numbered callNumber (from 1, over all wrappers of this plan) fail with hr.
    void FailCall(std::size_t callNumber, HRESULT hr);
    // Makes the occurrence-th call (from 1) of one operation, named as in the interfaces, fail with hr.
    void FailOperation(std::string_view operation, HRESULT hr, std::size_t occurrence = 1);

    std::size_t Calls() const noexcept { return m_Calls; }
    // Every recorded operation, in order, activation steps included.
    const std::vector<std::string>& Log() const noexcept { return m_Log; }
    std::size_t CallsOf(std::string_view operation) const;
    // Whether an injected failure was returned.
    bool Injected() const noexcept { return m_Injected; }

    // The interface of each Release, in order: "IMetaDataDispenser", "IMetaDataImport" or
    // "IMetaDataAssemblyImport".
    const std::vector<std::string>& Releases() const noexcept { return m_Releases; }
    // References held on wrappers, all together: each wrapper starts with one for its creator.
    long References() const noexcept { return m_References; }
    std::size_t LiveWrappers() const noexcept { return m_LiveWrappers; }
    // Enumeration handles made by a first Enum call and not yet closed.
    std::size_t OpenHandles() const noexcept { return m_Handles.size(); }

    // For the wrappers.
    HRESULT Enter(std::string_view operation, bool isMetadataCall = true);
    void WrapperCreated() noexcept;
    void WrapperDestroyed() noexcept;
    void ReferenceAdded() noexcept { ++m_References; }
    void ReferenceReleased(std::string_view interfaceName);
    void HandleOpened(HCORENUM hEnum);
    void HandleClosed(HCORENUM hEnum);

private:
    struct OperationFailure {
        std::string operation;
        std::size_t occurrence;
        HRESULT hr;
    };

    std::size_t m_Calls = 0;
    std::size_t m_FailCall = 0;
    HRESULT m_FailCallResult = 0;
    std::vector<OperationFailure> m_OperationFailures;
    std::vector<std::string> m_Log;
    std::vector<std::string> m_Releases;
    std::map<std::string, std::size_t, std::less<>> m_CountByOperation;
    bool m_Injected = false;
    long m_References = 0;
    std::size_t m_LiveWrappers = 0;
    std::set<HCORENUM> m_Handles;
};

} // namespace Orvendal::Testing
