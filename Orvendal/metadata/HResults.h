/*
 * Defines the result codes the library returns. The sign carries the outcome: codes with the top
 * bit set are negative and mean failure, the others success.
 */
#pragma once

#include "Orvendal/metadata/Types.h"

namespace Orvendal {

// The runtime's own values, so that callers who know them can rely on them.
constexpr HRESULT S_OK = 0;
// Also a success, so SUCCEEDED can't tell it from S_OK; loops over an enumeration must look for it
// or for a count of 0.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT CLDB_S_TRUNCATION = 0x00131106;

// The unsigned literal exceeds the signed 32-bit range, hence the explicit cast to a negative
// value.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT HRESULT_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003u);
constexpr HRESULT HRESULT_ACCESS_DENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT COR_E_BADIMAGEFORMAT = static_cast<HRESULT>(0x8007000Bu);
constexpr HRESULT CLDB_E_FILE_CORRUPT = static_cast<HRESULT>(0x8013110Eu);
constexpr HRESULT CLDB_E_RECORD_NOTFOUND = static_cast<HRESULT>(0x80131130u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

} // namespace Orvendal
