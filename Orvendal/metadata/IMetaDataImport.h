#pragma once

#include "Orvendal/metadata/IUnknown.h"

namespace Orvendal {

// Reading the types, members and custom attributes of an opened module.
//
// Enumerations: *phEnum starts null; each call fills rTokens with at most cMax tokens and stores the count
// in *pcTokens; S_FALSE with a count of 0 ends the enumeration; CloseEnum frees the handle.
// Names: written NUL-terminated into szName (cchName units); a name cut to fit gives CLDB_S_TRUNCATION,
// and *pchName receives the full length with its NUL. Every output pointer but the enumeration's may be
// null when the caller has no use for it.
class IMetaDataImport : public IUnknown {
public:
    virtual void CloseEnum(HCORENUM hEnum) = 0;

    // Every TypeDef but the module's pseudo-type <Module>.
    virtual HRESULT EnumTypeDefs(HCORENUM* phEnum, mdTypeDef rTypeDefs[], ULONG cMax, ULONG* pcTypeDefs) = 0;

    // The name is namespace-qualified; ptkExtends receives a TypeDef, TypeRef, TypeSpec or nil token.
    virtual HRESULT GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                                    DWORD* pdwTypeDefFlags, mdToken* ptkExtends) = 0;

    // The name is namespace-qualified; ptkResolutionScope receives a Module, ModuleRef, AssemblyRef,
    // TypeRef or nil token.
    virtual HRESULT GetTypeRefProps(mdTypeRef tr, mdToken* ptkResolutionScope, WCHAR* szName, ULONG cchName,
                                    ULONG* pchName) = 0;

    virtual HRESULT GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod,
                                   ULONG* pchMethod, DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob,
                                   ULONG* pcbSigBlob) = 0;

    virtual HRESULT GetMemberRefProps(mdMemberRef mr, mdToken* ptk, WCHAR* szMember, ULONG cchMember,
                                      ULONG* pchMember, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob) = 0;

    // The properties td declares itself.
    virtual HRESULT EnumProperties(HCORENUM* phEnum, mdTypeDef td, mdProperty rProperties[], ULONG cMax,
                                   ULONG* pcProperties) = 0;

    virtual HRESULT GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                                     ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig,
                                     ULONG* pcbSig) = 0;

    // The custom attributes owned by tk; a tkType of 0 takes every attribute type.
    virtual HRESULT EnumCustomAttributes(HCORENUM* phEnum, mdToken tk, mdToken tkType,
                                         mdCustomAttribute rCustomAttributes[], ULONG cMax,
                                         ULONG* pcCustomAttributes) = 0;

    // ptkType receives the constructor: a MethodDef or MemberRef token.
    virtual HRESULT GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType,
                                            const void** ppBlob, ULONG* pcbSize) = 0;
};

} // namespace Orvendal
