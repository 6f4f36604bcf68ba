/*
 * Puts wrappers around the metadata interfaces so that a FaultPlan sees the calls and can make
 * them fail. WrappedMetaData creates a wrapped dispenser, whose OpenScope hands out wrapped
 * imports, and these share the same plan. A call first enters the plan under its operation name; a
 * failure code from there is returned without reaching the real object, except in CloseEnum, which
 * goes through regardless. The wrappers also report references, their own creation and
 * destruction, and enumeration handles to the plan, so the calls that open and close things have
 * to stay paired.
 */
#include "faults/Wrappers.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Testing {
namespace {

// The reference counting and QueryInterface every wrapper shares.
template <class Interface>
class Wrapper : public Interface {
public:
    // Takes its own reference on the inner object, so the caller keeps the one it had and must
    // still release it. The wrapper starts with one reference of its own, which is reported
    // through WrapperCreated and not through ReferenceAdded.
    Wrapper(std::shared_ptr<FaultPlan> plan, Interface* pInner, REFIID iid, const char* interfaceName)
        : m_Plan(std::move(plan)), m_pInner(pInner), m_Iid(iid), m_InterfaceName(interfaceName)
    {
        m_pInner->AddRef();
        m_Plan->WrapperCreated();
    }
    // A copy would release the inner object a second time without having added a reference.
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        // Asked after the output is cleared, so that an injected failure leaves a null pointer
        // behind.
        if (const HRESULT hr = m_Plan->Enter("QueryInterface", false); FAILED(hr))
            return hr;
        // The inner object is not asked for other interfaces, since its answer would be an
        // unwrapped pointer whose calls bypass the plan.
        if (!(riid == m_Iid || riid == IID_IUnknown))
            return E_NOINTERFACE;
        AddRef();
        *ppvObject = static_cast<Interface*>(this);
        return S_OK;
    }

    ULONG AddRef() override
    {
        m_Plan->ReferenceAdded();
        return ++m_References;
    }

    ULONG Release() override
    {
        // Reported while the wrapper still exists; after the delete, m_Plan and the name are gone.
        // The count is kept in a local for the same reason.
        m_Plan->ReferenceReleased(m_InterfaceName);
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ~Wrapper() override
    {
        // The inner object is released before the wrapper is reported as destroyed. m_Plan can
        // still be used here because members are destroyed after this body.
        m_pInner->Release();
        m_Plan->WrapperDestroyed();
    }

    // Forwards one metadata call unless the plan fails it.
    template <class Forward>
    HRESULT Call(const char* operation, Forward forward)
    {
        // On an injected failure the inner object is not called and the caller's output parameters
        // stay untouched.
        if (const HRESULT hr = m_Plan->Enter(operation); FAILED(hr))
            return hr;
        return forward(m_pInner);
    }

    // An enumeration call: a failure injected into it returns no tokens; a handle its first call makes is
    // reported as open until CloseEnum.
    template <class Forward>
    HRESULT Enumerate(const char* operation, HCORENUM* phEnum, ULONG* pcTokens, Forward forward)
    {
        // The handle is left as it was, so an enumeration that fails halfway still has to be
        // closed by the caller.
        if (const HRESULT hr = m_Plan->Enter(operation); FAILED(hr)) {
            if (pcTokens != nullptr)
                *pcTokens = 0;
            return hr;
        }
        // Read before the call, because afterwards a new handle looks the same as a continued one.
        // In a loop of three calls, the first goes from null to a handle and is reported; the
        // other two start with that handle and are not.
        const HCORENUM before = phEnum ? *phEnum : nullptr;
        const HRESULT hr = forward(m_pInner);
        if (phEnum != nullptr && before == nullptr && *phEnum != nullptr)
            m_Plan->HandleOpened(*phEnum);
        return hr;
    }

    void Close(HCORENUM hEnum)
    {
        // The result is dropped: CloseEnum returns nothing, and skipping the close would leak the
        // inner handle.
        m_Plan->Enter("CloseEnum", false);
        // Closing a null handle is forwarded but not reported, since no null handle was reported
        // as opened.
        if (hEnum != nullptr)
            m_Plan->HandleClosed(hEnum);
        m_pInner->CloseEnum(hEnum);
    }

    // Open to derived classes because the dispenser passes it on to the imports it wraps.
    std::shared_ptr<FaultPlan> m_Plan;

private:
    Interface* m_pInner;
    const GUID m_Iid;
    // Just the pointer is kept, so the name must outlive the wrapper; the derived classes pass
    // string literals.
    const char* m_InterfaceName;
    ULONG m_References = 1;
};

// Hands arguments to the inner import unchanged. The lambdas may capture by reference because Call
// and Enumerate run them before returning. A new method needs Enumerate if it can create a handle,
// otherwise Call.
class WrappedImport final : public Wrapper<IMetaDataImport> {
public:
    WrappedImport(std::shared_ptr<FaultPlan> plan, IMetaDataImport* pInner)
        : Wrapper(std::move(plan), pInner, IID_IMetaDataImport, "IMetaDataImport")
    {
    }

    void CloseEnum(HCORENUM hEnum) override { Close(hEnum); }

    HRESULT EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs) override
    {
        // The handle and count pointers go in twice: once for the bookkeeping in Enumerate, once
        // for the inner call.
        return Enumerate("EnumTypeDefs", phEnum, pcTypeDefs,
                         [&](IMetaDataImport* p) { return p->EnumTypeDefs(phEnum, rTypeDefs, cMax, pcTypeDefs); });
    }

    HRESULT GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                            DWORD* pdwTypeDefFlags, mdToken* ptkExtends) override
    {
        return Call("GetTypeDefProps", [&](IMetaDataImport* p) {
            return p->GetTypeDefProps(td, szTypeDef, cchTypeDef, pchTypeDef, pdwTypeDefFlags, ptkExtends);
        });
    }

    HRESULT GetTypeRefProps(mdTypeRef tr, mdToken* ptkResolutionScope, WCHAR* szName, ULONG cchName,
                            ULONG* pchName) override
    {
        return Call("GetTypeRefProps", [&](IMetaDataImport* p) {
            return p->GetTypeRefProps(tr, ptkResolutionScope, szName, cchName, pchName);
        });
    }

    HRESULT GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod, ULONG* pchMethod,
                           DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) override
    {
        return Call("GetMethodProps", [&](IMetaDataImport* p) {
            return p->GetMethodProps(mb, pClass, szMethod, cchMethod, pchMethod, pdwAttr, ppvSigBlob, pcbSigBlob);
        });
    }

    HRESULT GetMemberRefProps(mdMemberRef mr, mdToken* ptk, WCHAR* szMember, ULONG cchMember, ULONG* pchMember,
                              PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) override
    {
        return Call("GetMemberRefProps", [&](IMetaDataImport* p) {
            return p->GetMemberRefProps(mr, ptk, szMember, cchMember, pchMember, ppvSigBlob, pcbSigBlob);
        });
    }

    HRESULT EnumProperties(HCORENUM* phEnum, mdTypeDef td, mdProperty rProperties[], ULONG cMax,
                           ULONG* pcProperties) override
    {
        return Enumerate("EnumProperties", phEnum, pcProperties, [&](IMetaDataImport* p) {
            return p->EnumProperties(phEnum, td, rProperties, cMax, pcProperties);
        });
    }

    HRESULT GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                             ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig) override
    {
        return Call("GetPropertyProps", [&](IMetaDataImport* p) {
            return p->GetPropertyProps(prop, pClass, szProperty, cchProperty, pchProperty, pdwPropFlags, ppvSig, pcbSig);
        });
    }

    HRESULT EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType, mdCustomAttribute rCustomAttributes[],
                                 ULONG cMax, ULONG* pcCustomAttributes) override
    {
        return Enumerate("EnumCustomAttributes", phEnum, pcCustomAttributes, [&](IMetaDataImport* p) {
            return p->EnumCustomAttributes(phEnum, tk, tkType, rCustomAttributes, cMax, pcCustomAttributes);
        });
    }

    // The blob pointer is the inner import's own, passed on without a copy.
    HRESULT GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType, const void** ppBlob,
                                    ULONG* pcbSize) override
    {
        return Call("GetCustomAttributeProps", [&](IMetaDataImport* p) {
            return p->GetCustomAttributeProps(cv, ptkObj, ptkType, ppBlob, pcbSize);
        });
    }
};

// Follows the same pattern for the assembly interface; its handles are reported through the same
// Close.
class WrappedAssemblyImport final : public Wrapper<IMetaDataAssemblyImport> {
public:
    WrappedAssemblyImport(std::shared_ptr<FaultPlan> plan, IMetaDataAssemblyImport* pInner)
        : Wrapper(std::move(plan), pInner, IID_IMetaDataAssemblyImport, "IMetaDataAssemblyImport")
    {
    }

    void CloseEnum(HCORENUM hEnum) override { Close(hEnum); }

    HRESULT GetAssemblyFromScope(mdAssembly* ptkAssembly) override
    {
        return Call("GetAssemblyFromScope",
                    [&](IMetaDataAssemblyImport* p) { return p->GetAssemblyFromScope(ptkAssembly); });
    }

    HRESULT GetAssemblyProps(mdAssembly mda, WCHAR* szName, ULONG cchName, ULONG* pchName) override
    {
        return Call("GetAssemblyProps",
                    [&](IMetaDataAssemblyImport* p) { return p->GetAssemblyProps(mda, szName, cchName, pchName); });
    }

    HRESULT EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax, ULONG* pcTokens) override
    {
        return Enumerate("EnumAssemblyRefs", phEnum, pcTokens, [&](IMetaDataAssemblyImport* p) {
            return p->EnumAssemblyRefs(phEnum, rAssemblyRefs, cMax, pcTokens);
        });
    }

    HRESULT GetAssemblyRefProps(mdAssemblyRef mdar, WCHAR* szName, ULONG cchName, ULONG* pchName) override
    {
        return Call("GetAssemblyRefProps", [&](IMetaDataAssemblyImport* p) {
            return p->GetAssemblyRefProps(mdar, szName, cchName, pchName);
        });
    }
};

class WrappedDispenser final : public Wrapper<IMetaDataDispenser> {
public:
    WrappedDispenser(std::shared_ptr<FaultPlan> plan, IMetaDataDispenser* pInner)
        : Wrapper(std::move(plan), pInner, IID_IMetaDataDispenser, "IMetaDataDispenser")
    {
    }

    // The opened interface comes back wrapped, so that the scope's own calls go through the plan too.
    HRESULT OpenScope(const WCHAR* szScope, DWORD dwOpenFlags, REFIID riid, IUnknown** ppIUnk) override
    {
        // Cleared before the plan is asked, so that an injected failure also gives null.
        if (ppIUnk != nullptr)
            *ppIUnk = nullptr;
        // The real interface is received in a local, so the caller does not get to see it
        // unwrapped.
        IUnknown* pOpened = nullptr;
        const HRESULT hr = Call("OpenScope", [&](IMetaDataDispenser* p) {
            return p->OpenScope(szScope, dwOpenFlags, riid, &pOpened);
        });
        if (FAILED(hr) || pOpened == nullptr)
            return hr;
        IUnknown* pWrapped = nullptr;
        // The inner object was asked for riid, so riid tells which interface the pointer has and
        // which cast is valid. Callers must ask for one of these two interfaces, as the second
        // branch takes whatever is not the first.
        if (riid == IID_IMetaDataAssemblyImport)
            pWrapped = WrapAssemblyImport(m_Plan, static_cast<IMetaDataAssemblyImport*>(pOpened));
        else
            pWrapped = WrapImport(m_Plan, static_cast<IMetaDataImport*>(pOpened));
        // The wrapper has added its own reference, so dropping the one from OpenScope leaves it to
        // keep the scope alive.
        pOpened->Release();
        *ppIUnk = pWrapped;
        // Returns the inner result and not S_OK, so that another success code gets through.
        return hr;
    }
};

} // namespace

// Returns a wrapper with one reference, which the caller must release. The caller's reference on
// pInner is not taken over; the same holds for the two functions below.
IMetaDataDispenser* WrapDispenser(std::shared_ptr<FaultPlan> plan, IMetaDataDispenser* pInner)
{
    return new WrappedDispenser(std::move(plan), pInner);
}

IMetaDataImport* WrapImport(std::shared_ptr<FaultPlan> plan, IMetaDataImport* pInner)
{
    return new WrappedImport(std::move(plan), pInner);
}

IMetaDataAssemblyImport* WrapAssemblyImport(std::shared_ptr<FaultPlan> plan, IMetaDataAssemblyImport* pInner)
{
    return new WrappedAssemblyImport(std::move(plan), pInner);
}

// Does not ask the plan, so failures from here are real ones. The output is written in the failure
// case too.
HRESULT CreateRealDispenser(IMetaDataDispenser** ppDispenser)
{
    void* pDispenser = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser, &pDispenser);
    *ppDispenser = static_cast<IMetaDataDispenser*>(pDispenser);
    return hr;
}

HRESULT WrappedMetaData::CreateDispenserObject(IUnknown** ppUnknown) const
{
    *ppUnknown = nullptr;
    // An injected failure comes before the real dispenser is created, so there is nothing to
    // release.
    if (const HRESULT hr = m_Plan->Enter("CreateInstance", false); FAILED(hr))
        return hr;
    IMetaDataDispenser* pInner = nullptr;
    if (const HRESULT hr = CreateRealDispenser(&pInner); FAILED(hr))
        return hr;
    *ppUnknown = WrapDispenser(m_Plan, pInner);
    // Gives up the reference from creation; the wrapper's own now keeps the real dispenser alive
    // until its last Release.
    pInner->Release();
    return S_OK;
}

} // namespace Orvendal::Testing
