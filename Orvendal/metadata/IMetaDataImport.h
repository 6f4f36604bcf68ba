#pragma once

#include "Orvendal/metadata/IUnknown.h"

namespace Orvendal {

// Reading the types, members and custom attributes of an opened module.
//
// Enumerations: *phEnum starts null; each call fills the token array with at most cMax tokens and stores
// the count; S_FALSE with a count of 0 ends the enumeration; CloseEnum frees the handle.
// Names: written NUL-terminated into the caller's buffer (its length in units); a name cut to fit gives
// CLDB_S_TRUNCATION, and the length output receives the full length with its NUL. Every output pointer but
// the enumeration's and those marked required may be null when the caller has no use for it; what it would
// receive is then not looked up.
// Constants (of fields, parameters and properties): the element type goes to *pdwCPlusTypeFlag
// (ELEMENT_TYPE_VOID when there is none), the value's bytes to *ppValue (null when none), and *pcchValue
// receives the length in characters of a string constant, 0 for every other type. A value too short for
// its element type is refused with CLDB_E_FILE_CORRUPT, so that the bytes its type implies can be read.
// Failure codes: E_INVALIDARG for a token of the wrong kind, CLDB_E_RECORD_NOTFOUND for a row that does not
// exist, CLDB_E_FILE_CORRUPT for a row whose cells cannot be read.
class IMetaDataImport : public IUnknown {
public:
    virtual void CloseEnum(HCORENUM hEnum) = 0;

    // Every TypeDef but the module's pseudo-type <Module>.
    virtual HRESULT EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs) = 0;

    // The interface implementations td declares, in table order.
    virtual HRESULT EnumInterfaceImpls(HCORENUM* phEnum, mdTypeDef td, mdInterfaceImpl rImpls[], ULONG cMax,
                                       ULONG* pcImpls) = 0;

    // The methods and fields cl declares; a nil cl names the module's global members.
    virtual HRESULT EnumMethods(HCORENUM* phEnum, mdTypeDef cl, mdMethodDef rMethods[], ULONG cMax,
                                ULONG* pcTokens) = 0;
    virtual HRESULT EnumFields(HCORENUM* phEnum, mdTypeDef cl, mdFieldDef rFields[], ULONG cMax, ULONG* pcTokens) = 0;

    // The Param rows of mb, in their list order (a return-value row, sequence 0, may come first).
    virtual HRESULT EnumParams(HCORENUM* phEnum, mdMethodDef mb, mdParamDef rParams[], ULONG cMax, ULONG* pcTokens) = 0;

    // The properties and events td declares itself.
    virtual HRESULT EnumProperties(HCORENUM* phEnum, mdTypeDef td, mdProperty rProperties[], ULONG cMax,
                                   ULONG* pcProperties) = 0;
    virtual HRESULT EnumEvents(HCORENUM* phEnum, mdTypeDef td, mdEvent rEvents[], ULONG cMax, ULONG* pcEvents) = 0;

    // The custom attributes owned by tk; a tkType of 0 takes every attribute type.
    virtual HRESULT EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType,
                                         mdCustomAttribute rCustomAttributes[], ULONG cMax,
                                         ULONG* pcCustomAttributes) = 0;

    // Any TypeDef row, <Module> and nested types included. The name is namespace-qualified; ptkExtends
    // receives a TypeDef, TypeRef, TypeSpec or nil token.
    virtual HRESULT GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                                    DWORD* pdwTypeDefFlags, mdToken* ptkExtends) = 0;

    // ptkIface receives a TypeDef, TypeRef or TypeSpec token.
    virtual HRESULT GetInterfaceImplProps(mdInterfaceImpl iiImpl, mdTypeDef* pClass, mdToken* ptkIface) = 0;

    // The name is namespace-qualified; ptkResolutionScope receives a Module, ModuleRef, AssemblyRef,
    // TypeRef or nil token.
    virtual HRESULT GetTypeRefProps(mdTypeRef tr, mdToken* ptkResolutionScope, WCHAR* szName, ULONG cchName,
                                    ULONG* pchName) = 0;

    // Both outputs are required (E_POINTER).
    virtual HRESULT GetTypeSpecFromToken(mdTypeSpec typespec, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig) = 0;

    // The enclosing type of a nested type; CLDB_E_RECORD_NOTFOUND when tdNestedClass is not nested. The
    // output is required (E_POINTER).
    virtual HRESULT GetNestedClassProps(mdTypeDef tdNestedClass, mdTypeDef* ptdEnclosingClass) = 0;

    virtual HRESULT GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod,
                                   ULONG* pchMethod, DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob,
                                   ULONG* pulCodeRVA, DWORD* pdwImplFlags) = 0;

    virtual HRESULT GetMemberRefProps(mdMemberRef mr, mdToken* ptk, WCHAR* szMember, ULONG cchMember,
                                      ULONG* pchMember, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) = 0;

    virtual HRESULT GetFieldProps(mdFieldDef mb, mdTypeDef* pClass, WCHAR* szField, ULONG cchField, ULONG* pchField,
                                  DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob,
                                  DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppValue, ULONG* pcchValue) = 0;

    // pmd receives the method whose list holds the row, nil when none does.
    virtual HRESULT GetParamProps(mdParamDef tk, mdMethodDef* pmd, ULONG* pulSequence, WCHAR* szName, ULONG cchName,
                                  ULONG* pchName, DWORD* pdwAttr, DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppValue,
                                  ULONG* pcchValue) = 0;

    // The accessors come from MethodSemantics; one that is missing is nil. rmdOtherMethod receives at most
    // cMax of the other methods and *pcOtherMethod how many it received.
    virtual HRESULT GetEventProps(mdEvent ev, mdTypeDef* pClass, WCHAR* szEvent, ULONG cchEvent, ULONG* pchEvent,
                                  DWORD* pdwEventFlags, mdToken* ptkEventType, mdMethodDef* pmdAddOn,
                                  mdMethodDef* pmdRemoveOn, mdMethodDef* pmdFire, mdMethodDef rmdOtherMethod[],
                                  ULONG cMax, ULONG* pcOtherMethod) = 0;

    // Accessors as GetEventProps gives them; the default value as a constant.
    virtual HRESULT GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                                     ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig, ULONG* pbSig,
                                     DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppDefaultValue, ULONG* pcchDefaultValue,
                                     mdMethodDef* pmdSetter, mdMethodDef* pmdGetter, mdMethodDef rmdOtherMethod[],
                                     ULONG cMax, ULONG* pcOtherMethod) = 0;

    // ptkType receives the constructor: a MethodDef or MemberRef token.
    virtual HRESULT GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType,
                                            const void** ppBlob, ULONG* pcbSize) = 0;
};

// The generic parameters, which the first import interface cannot read.
class IMetaDataImport2 : public IMetaDataImport {
public:
    // The generic parameters of a TypeDef or MethodDef, in table order (which a well-formed file keeps by
    // number).
    virtual HRESULT EnumGenericParams(HCORENUM* phEnum, mdToken tk, mdGenericParam rGenericParams[], ULONG cMax,
                                      ULONG* pcGenericParams) = 0;

    // ptOwner receives the TypeDef or MethodDef; *reserved, where given, is set to 0.
    virtual HRESULT GetGenericParamProps(mdGenericParam gp, ULONG* pulParamSeq, DWORD* pdwParamFlags, mdToken* ptOwner,
                                         DWORD* reserved, WCHAR* wzname, ULONG cchName, ULONG* pchName) = 0;
};

} // namespace Orvendal
