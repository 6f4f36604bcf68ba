/*
 * Wraps the metadata dispenser and the two import interfaces in objects that forward to a real
 * one, while a shared FaultPlan logs the operations and can fail them before they are forwarded.
 * Control starts in CreateDispenserObject, which activates a real dispenser and wraps it;
 * OpenScope on that wrapper wraps the scope it opens, so the scope's calls meet the same plan. The
 * Wrapper template holds the reference counting and the Call, Enumerate and Close paths, and the
 * derived classes name the operation and pass the arguments on.
 */
#include "testing/faults/Wrappers.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Testing {
namespace {

// The reference counting and QueryInterface every wrapper shares. Interface is what the wrapper offers, Inner
// what it wraps (an interface Interface derives from, or Interface itself).
template <class Interface, class Inner = Interface> class Wrapper : public Interface {
public:
    // pInner must not be null. The wrapper takes a reference of its own, so the caller still has
    // to release the one it holds; WrapperCreated also books the reference that m_References
    // starts with.
    Wrapper(std::shared_ptr<FaultPlan> plan, Inner* pInner, REFIID iid, const char* interfaceName)
        : m_Plan(std::move(plan)), m_pInner(pInner), m_Iid(iid), m_InterfaceName(interfaceName)
    {
        m_pInner->AddRef();
        m_Plan->WrapperCreated();
    }
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    // Answers by itself without asking the wrapped object, so a caller gets no unwrapped pointer
    // from it. A null ppvObject is refused before the plan sees the call and leaves no log entry.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (const HRESULT hr = m_Plan->Enter("QueryInterface", false); FAILED(hr))
            return hr;
        if (!(riid == m_Iid || riid == IID_IUnknown || Answers(riid)))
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

    // A new wrapper stands at 1; one successful QueryInterface makes it 2, and two Release calls
    // bring it to 1 and then to 0, where it deletes itself. The plan's total moves in step.
    ULONG Release() override
    {
        // Reported while m_Plan still exists. The new count goes into a local because no member
        // may be read after the delete.
        m_Plan->ReferenceReleased(m_InterfaceName);
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Further interfaces the wrapper answers for.
    virtual bool Answers(REFIID) const { return false; }

    ~Wrapper() override
    {
        m_pInner->Release();
        m_Plan->WrapperDestroyed();
    }

    // Forwards one metadata call unless the plan fails it.
    template <class Forward>
    HRESULT Call(const char* operation, Forward forward)
    {
        // On a failure the lambda is not run, so the wrapped object sees nothing and the caller's
        // output parameters stay as they were. Only FAILED is tested, so a success code planned as
        // the failure would not stop the call.
        if (const HRESULT hr = m_Plan->Enter(operation); FAILED(hr))
            return hr;
        return forward(m_pInner);
    }

    // An enumeration call: a failure injected into it returns no tokens; a handle its first call makes is
    // reported as open until CloseEnum.
    template <class Forward>
    HRESULT Enumerate(const char* operation, HCORENUM* phEnum, ULONG* pcTokens, Forward forward)
    {
        if (const HRESULT hr = m_Plan->Enter(operation); FAILED(hr)) {
            // The count is cleared so that a caller does not take a stale number for tokens.
            // phEnum stays as it is, so a handle opened by an earlier call still has to be closed.
            if (pcTokens != nullptr)
                *pcTokens = 0;
            return hr;
        }
        // Only the call that turns a null handle into a real one opens it. A first EnumMethods
        // call is booked; a second that passes the same handle to fetch more tokens finds it
        // non-null here and is not. The result code plays no part in this.
        const HCORENUM before = phEnum ? *phEnum : nullptr;
        const HRESULT hr = forward(m_pInner);
        if (phEnum != nullptr && before == nullptr && *phEnum != nullptr)
            m_Plan->HandleOpened(*phEnum);
        return hr;
    }

    // There is no result to return, so Enter's is dropped: the close is logged, takes no call
    // number and goes through even if a failure was planned for it. A null handle is forwarded
    // too, without touching the open set.
    void Close(HCORENUM hEnum)
    {
        m_Plan->Enter("CloseEnum", false);
        if (hEnum != nullptr)
            m_Plan->HandleClosed(hEnum);
        m_pInner->CloseEnum(hEnum);
    }

    // Shared ownership keeps the plan alive for the report made in the destructor, even if the
    // test has let go of it.
    std::shared_ptr<FaultPlan> m_Plan;

    Inner* m_pInner;

private:
    const GUID m_Iid;
    // Not copied: the text must outlive the wrapper, as the string literals passed by the derived
    // classes do.
    const char* m_InterfaceName;
    ULONG m_References = 1;
};

// Offers the second import interface where the wrapped scope has it.
class WrappedImport final : public Wrapper<IMetaDataImport2, IMetaDataImport> {
public:
    WrappedImport(std::shared_ptr<FaultPlan> plan, IMetaDataImport* pInner)
        : Wrapper(std::move(plan), pInner, IID_IMetaDataImport, "IMetaDataImport")
    {
        void* pInner2 = nullptr;
        // Success leaves a counted reference in pInner2, which the destructor gives back;
        // otherwise m_pInner2 keeps its null. The query goes straight to pInner, so this wrapper
        // reports nothing to the plan for it.
        if (SUCCEEDED(pInner->QueryInterface(IID_IMetaDataImport2, &pInner2)))
            m_pInner2 = static_cast<IMetaDataImport2*>(pInner2);
    }

    void CloseEnum(HCORENUM hEnum) override { Close(hEnum); }

    // Capturing by reference holds because Enumerate runs the lambda before it returns. Enumerate
    // must watch the same phEnum that the real call writes, or a newly opened handle would go
    // unnoticed.
    HRESULT EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs) override
    {
        return Enumerate("EnumTypeDefs", phEnum, pcTypeDefs,
                         [&](IMetaDataImport* p) { return p->EnumTypeDefs(phEnum, rTypeDefs, cMax, pcTypeDefs); });
    }

    // FailOperation compares against this string, so it has to equal the method name exactly. If a
    // fresh plan sees OpenScope, EnumTypeDefs and then this method, they are calls 1, 2 and 3, and
    // FailCall(3, hr) fails this one.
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
                           DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob, ULONG* pulCodeRVA,
                           DWORD* pdwImplFlags) override
    {
        return Call("GetMethodProps", [&](IMetaDataImport* p) {
            return p->GetMethodProps(mb, pClass, szMethod, cchMethod, pchMethod, pdwAttr, ppvSigBlob, pcbSigBlob,
                                     pulCodeRVA, pdwImplFlags);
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
                             ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig, ULONG* pbSig,
                             DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppDefaultValue, ULONG* pcchDefaultValue,
                             mdMethodDef* pmdSetter, mdMethodDef* pmdGetter, mdMethodDef rmdOtherMethod[], ULONG cMax,
                             ULONG* pcOtherMethod) override
    {
        return Call("GetPropertyProps", [&](IMetaDataImport* p) {
            return p->GetPropertyProps(prop, pClass, szProperty, cchProperty, pchProperty, pdwPropFlags, ppvSig, pbSig,
                                       pdwCPlusTypeFlag, ppDefaultValue, pcchDefaultValue, pmdSetter, pmdGetter,
                                       rmdOtherMethod, cMax, pcOtherMethod);
        });
    }

    // Occurrences count calls, not tokens: FailOperation("EnumCustomAttributes", hr, 3) hits the
    // third call over all scopes of the plan, whether it asks about a third token or fetches a
    // third batch for the first.
    HRESULT EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType, mdCustomAttribute rCustomAttributes[],
                                 ULONG cMax, ULONG* pcCustomAttributes) override
    {
        return Enumerate("EnumCustomAttributes", phEnum, pcCustomAttributes, [&](IMetaDataImport* p) {
            return p->EnumCustomAttributes(phEnum, tk, tkType, rCustomAttributes, cMax, pcCustomAttributes);
        });
    }

    HRESULT GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType, const void** ppBlob,
                                    ULONG* pcbSize) override
    {
        return Call("GetCustomAttributeProps", [&](IMetaDataImport* p) {
            return p->GetCustomAttributeProps(cv, ptkObj, ptkType, ppBlob, pcbSize);
        });
    }

    HRESULT EnumInterfaceImpls(HCORENUM* phEnum, mdTypeDef td, mdInterfaceImpl rImpls[], ULONG cMax,
                               ULONG* pcImpls) override
    {
        return Enumerate("EnumInterfaceImpls", phEnum, pcImpls,
                         [&](IMetaDataImport* p) { return p->EnumInterfaceImpls(phEnum, td, rImpls, cMax, pcImpls); });
    }

    HRESULT EnumMethods(HCORENUM* phEnum, mdTypeDef cl, mdMethodDef rMethods[], ULONG cMax, ULONG* pcTokens) override
    {
        return Enumerate("EnumMethods", phEnum, pcTokens,
                         [&](IMetaDataImport* p) { return p->EnumMethods(phEnum, cl, rMethods, cMax, pcTokens); });
    }

    HRESULT EnumFields(HCORENUM* phEnum, mdTypeDef cl, mdFieldDef rFields[], ULONG cMax, ULONG* pcTokens) override
    {
        return Enumerate("EnumFields", phEnum, pcTokens,
                         [&](IMetaDataImport* p) { return p->EnumFields(phEnum, cl, rFields, cMax, pcTokens); });
    }

    HRESULT EnumParams(HCORENUM* phEnum, mdMethodDef mb, mdParamDef rParams[], ULONG cMax, ULONG* pcTokens) override
    {
        return Enumerate("EnumParams", phEnum, pcTokens,
                         [&](IMetaDataImport* p) { return p->EnumParams(phEnum, mb, rParams, cMax, pcTokens); });
    }

    HRESULT EnumEvents(HCORENUM* phEnum, mdTypeDef td, mdEvent rEvents[], ULONG cMax, ULONG* pcEvents) override
    {
        return Enumerate("EnumEvents", phEnum, pcEvents,
                         [&](IMetaDataImport* p) { return p->EnumEvents(phEnum, td, rEvents, cMax, pcEvents); });
    }

    HRESULT GetInterfaceImplProps(mdInterfaceImpl iiImpl, mdTypeDef* pClass, mdToken* ptkIface) override
    {
        return Call("GetInterfaceImplProps",
                    [&](IMetaDataImport* p) { return p->GetInterfaceImplProps(iiImpl, pClass, ptkIface); });
    }

    HRESULT GetTypeSpecFromToken(mdTypeSpec typespec, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig) override
    {
        return Call("GetTypeSpecFromToken",
                    [&](IMetaDataImport* p) { return p->GetTypeSpecFromToken(typespec, ppvSig, pcbSig); });
    }

    // A failure that comes from the wrapped scope itself is returned unchanged but does not set
    // Injected, which lets a test tell it from a planned one.
    HRESULT GetNestedClassProps(mdTypeDef tdNestedClass, mdTypeDef* ptdEnclosingClass) override
    {
        return Call("GetNestedClassProps",
                    [&](IMetaDataImport* p) { return p->GetNestedClassProps(tdNestedClass, ptdEnclosingClass); });
    }

    HRESULT GetFieldProps(mdFieldDef mb, mdTypeDef* pClass, WCHAR* szField, ULONG cchField, ULONG* pchField,
                          DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob, DWORD* pdwCPlusTypeFlag,
                          UVCP_CONSTANT* ppValue, ULONG* pcchValue) override
    {
        return Call("GetFieldProps", [&](IMetaDataImport* p) {
            return p->GetFieldProps(mb, pClass, szField, cchField, pchField, pdwAttr, ppvSigBlob, pcbSigBlob,
                                    pdwCPlusTypeFlag, ppValue, pcchValue);
        });
    }

    HRESULT GetParamProps(mdParamDef tk, mdMethodDef* pmd, ULONG* pulSequence, WCHAR* szName, ULONG cchName,
                          ULONG* pchName, DWORD* pdwAttr, DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppValue,
                          ULONG* pcchValue) override
    {
        return Call("GetParamProps", [&](IMetaDataImport* p) {
            return p->GetParamProps(tk, pmd, pulSequence, szName, cchName, pchName, pdwAttr, pdwCPlusTypeFlag, ppValue,
                                    pcchValue);
        });
    }

    HRESULT GetEventProps(mdEvent ev, mdTypeDef* pClass, WCHAR* szEvent, ULONG cchEvent, ULONG* pchEvent,
                          DWORD* pdwEventFlags, mdToken* ptkEventType, mdMethodDef* pmdAddOn, mdMethodDef* pmdRemoveOn,
                          mdMethodDef* pmdFire, mdMethodDef rmdOtherMethod[], ULONG cMax, ULONG* pcOtherMethod) override
    {
        return Call("GetEventProps", [&](IMetaDataImport* p) {
            return p->GetEventProps(ev, pClass, szEvent, cchEvent, pchEvent, pdwEventFlags, ptkEventType, pmdAddOn,
                                    pmdRemoveOn, pmdFire, rmdOtherMethod, cMax, pcOtherMethod);
        });
    }

    // Uses m_pInner2 and not the pointer handed to the lambda, because IMetaDataImport lacks this
    // method. Without the second interface the result is E_NOINTERFACE, yet the call has already
    // been logged and numbered, so the numbers of later calls do not depend on it.
    HRESULT EnumGenericParams(HCORENUM* phEnum, mdToken tk, mdGenericParam rGenericParams[], ULONG cMax,
                              ULONG* pcGenericParams) override
    {
        return Enumerate("EnumGenericParams", phEnum, pcGenericParams, [&](IMetaDataImport*) {
            return m_pInner2 ? m_pInner2->EnumGenericParams(phEnum, tk, rGenericParams, cMax, pcGenericParams)
                             : E_NOINTERFACE;
        });
    }

    HRESULT GetGenericParamProps(mdGenericParam gp, ULONG* pulParamSeq, DWORD* pdwParamFlags, mdToken* ptOwner,
                                 DWORD* reserved, WCHAR* wzname, ULONG cchName, ULONG* pchName) override
    {
        return Call("GetGenericParamProps", [&](IMetaDataImport*) {
            return m_pInner2 ? m_pInner2->GetGenericParamProps(gp, pulParamSeq, pdwParamFlags, ptOwner, reserved,
                                                               wzname, cchName, pchName)
                             : E_NOINTERFACE;
        });
    }

private:
    // The base accepts IMetaDataImport and IUnknown; this adds IMetaDataImport2 only where the
    // generic parameter methods have something to forward to.
    bool Answers(REFIID riid) const override { return riid == IID_IMetaDataImport2 && m_pInner2; }

    // Runs before ~Wrapper. m_pInner2 and m_pInner carry separate references, one from
    // QueryInterface and one from AddRef, so each needs its own Release.
    ~WrappedImport() override
    {
        if (m_pInner2)
            m_pInner2->Release();
    }

    // The wrapped scope's second import interface, with a reference of its own; null where it has none.
    IMetaDataImport2* m_pInner2 = nullptr;
};

// Keeps the default Answers, so queries succeed for IMetaDataAssemblyImport and IUnknown only.
// Asking for IMetaDataImport gives E_NOINTERFACE even where the wrapped object offers both.
class WrappedAssemblyImport final : public Wrapper<IMetaDataAssemblyImport> {
public:
    WrappedAssemblyImport(std::shared_ptr<FaultPlan> plan, IMetaDataAssemblyImport* pInner)
        : Wrapper(std::move(plan), pInner, IID_IMetaDataAssemblyImport, "IMetaDataAssemblyImport")
    {
    }

    // The plan keeps one set of handles for both import interfaces, so OpenHandles covers those
    // opened here as well.
    void CloseEnum(HCORENUM hEnum) override { Close(hEnum); }

    // Shares the plan's running count with WrappedImport: one call here between two calls there
    // moves the second one's number up by one.
    HRESULT GetAssemblyFromScope(mdAssembly* ptkAssembly) override
    {
        return Call("GetAssemblyFromScope",
                    [&](IMetaDataAssemblyImport* p) { return p->GetAssemblyFromScope(ptkAssembly); });
    }

    HRESULT GetAssemblyProps(mdAssembly mda, const void** ppbPublicKey, ULONG* pcbPublicKey, ULONG* pulHashAlgId,
                             WCHAR* szName, ULONG cchName, ULONG* pchName, ASSEMBLYMETADATA* pMetaData,
                             DWORD* pdwAssemblyFlags) override
    {
        return Call("GetAssemblyProps", [&](IMetaDataAssemblyImport* p) {
            return p->GetAssemblyProps(mda, ppbPublicKey, pcbPublicKey, pulHashAlgId, szName, cchName, pchName,
                                       pMetaData, pdwAssemblyFlags);
        });
    }

    HRESULT EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax, ULONG* pcTokens) override
    {
        return Enumerate("EnumAssemblyRefs", phEnum, pcTokens, [&](IMetaDataAssemblyImport* p) {
            return p->EnumAssemblyRefs(phEnum, rAssemblyRefs, cMax, pcTokens);
        });
    }

    HRESULT GetAssemblyRefProps(mdAssemblyRef mdar, const void** ppbPublicKeyOrToken, ULONG* pcbPublicKeyOrToken,
                                WCHAR* szName, ULONG cchName, ULONG* pchName, ASSEMBLYMETADATA* pMetaData,
                                const void** ppbHashValue, ULONG* pcbHashValue, DWORD* pdwAssemblyRefFlags) override
    {
        return Call("GetAssemblyRefProps", [&](IMetaDataAssemblyImport* p) {
            return p->GetAssemblyRefProps(mdar, ppbPublicKeyOrToken, pcbPublicKeyOrToken, szName, cchName, pchName,
                                          pMetaData, ppbHashValue, pcbHashValue, pdwAssemblyRefFlags);
        });
    }

    HRESULT EnumExportedTypes(HCORENUM* phEnum, mdExportedType rExportedTypes[], ULONG cMax, ULONG* pcTokens) override
    {
        return Enumerate("EnumExportedTypes", phEnum, pcTokens, [&](IMetaDataAssemblyImport* p) {
            return p->EnumExportedTypes(phEnum, rExportedTypes, cMax, pcTokens);
        });
    }

    HRESULT GetExportedTypeProps(mdExportedType mdct, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                 mdToken* ptkImplementation, mdTypeDef* ptkTypeDef,
                                 DWORD* pdwExportedTypeFlags) override
    {
        return Call("GetExportedTypeProps", [&](IMetaDataAssemblyImport* p) {
            return p->GetExportedTypeProps(mdct, szName, cchName, pchName, ptkImplementation, ptkTypeDef,
                                           pdwExportedTypeFlags);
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
        if (ppIUnk != nullptr)
            *ppIUnk = nullptr;
        // The real scope is received in a local and not in ppIUnk, so that the caller does not get
        // hold of an unwrapped one.
        IUnknown* pOpened = nullptr;
        const HRESULT hr = Call("OpenScope", [&](IMetaDataDispenser* p) {
            return p->OpenScope(szScope, dwOpenFlags, riid, &pOpened);
        });
        if (FAILED(hr) || pOpened == nullptr)
            return hr;
        IUnknown* pWrapped = nullptr;
        // The static_cast checks nothing, so riid has to settle the type: any value other than
        // IID_IMetaDataAssemblyImport is taken to mean IMetaDataImport or an interface derived
        // from it.
        if (riid == IID_IMetaDataAssemblyImport)
            pWrapped = WrapAssemblyImport(m_Plan, static_cast<IMetaDataAssemblyImport*>(pOpened));
        else
            pWrapped = WrapImport(m_Plan, static_cast<IMetaDataImport*>(pOpened));
        // The wrapper has taken its own reference by now, so the one that OpenScope returned is
        // given back. Keeping it would leave the scope open after its wrapper is gone.
        pOpened->Release();
        *ppIUnk = pWrapped;
        return hr;
    }
};

} // namespace

// The caller owns the one reference the wrapper starts with and gives it up through Release. The
// plan must not be null, since the constructor reports to it at once.
IMetaDataDispenser* WrapDispenser(std::shared_ptr<FaultPlan> plan, IMetaDataDispenser* pInner)
{
    return new WrappedDispenser(std::move(plan), pInner);
}

// The return type is IMetaDataImport2 even for a scope without that interface; QueryInterface on
// the result tells whether the generic parameter methods can succeed.
IMetaDataImport2* WrapImport(std::shared_ptr<FaultPlan> plan, IMetaDataImport* pInner)
{
    return new WrappedImport(std::move(plan), pInner);
}

IMetaDataAssemblyImport* WrapAssemblyImport(std::shared_ptr<FaultPlan> plan, IMetaDataAssemblyImport* pInner)
{
    return new WrappedAssemblyImport(std::move(plan), pInner);
}

// Bypasses the plan, so nothing here is logged or made to fail. pDispenser starts as null, and the
// caller gets null if the activation writes nothing.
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
    // Asked before the activation, so an injected failure creates no real dispenser. The step
    // takes no call number, which leaves number 1 of a fresh plan to OpenScope.
    if (const HRESULT hr = m_Plan->Enter("CreateInstance", false); FAILED(hr))
        return hr;
    IMetaDataDispenser* pInner = nullptr;
    if (const HRESULT hr = CreateRealDispenser(&pInner); FAILED(hr))
        return hr;
    *ppUnknown = WrapDispenser(m_Plan, pInner);
    // The wrapper holds its own reference; keeping this one as well would leave the real dispenser
    // alive after the wrapper is gone.
    pInner->Release();
    return S_OK;
}

} // namespace Orvendal::Testing
