#pragma once

#include "testing/faults/FaultPlan.h"

#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/model/MetaData.h"

#include <memory>

namespace Orvendal::Testing {

// Forwarding wrappers around real metadata interfaces. Each forwards every call to the interface it wraps,
// unless the plan makes that call fail, and reports its calls, references and enumeration handles to the
// plan. A wrapper holds one reference on what it wraps and releases it when its own count reaches 0.
// QueryInterface answers for the wrapper's own interface and IUnknown only (and for the second import
// interface where the wrapped scope has it).
//
// Each function returns a new wrapper with one reference for the caller, and takes its own reference on
// pInner (the caller keeps its own).
IMetaDataDispenser* WrapDispenser(std::shared_ptr<FaultPlan> plan, IMetaDataDispenser* pInner);
IMetaDataImport2* WrapImport(std::shared_ptr<FaultPlan> plan, IMetaDataImport* pInner);
IMetaDataAssemblyImport* WrapAssemblyImport(std::shared_ptr<FaultPlan> plan, IMetaDataAssemblyImport* pInner);

// The real dispenser, with one reference for the caller in *ppDispenser.
HRESULT CreateRealDispenser(IMetaDataDispenser** ppDispenser);

// A MetaData whose dispenser is the real one wrapped: OpenScope then hands the scope wrapped interfaces,
// so every metadata call of a whole scope load goes through the plan. The activation steps are recorded
// as "CreateInstance" and (on the wrapped dispenser) "QueryInterface", and can be failed by name.
class WrappedMetaData : public MetaData {
public:
    explicit WrappedMetaData(std::shared_ptr<FaultPlan> plan) : m_Plan(std::move(plan)) {}

protected:
    HRESULT CreateDispenserObject(IUnknown** ppUnknown) const override;

private:
    std::shared_ptr<FaultPlan> m_Plan;
};

} // namespace Orvendal::Testing
