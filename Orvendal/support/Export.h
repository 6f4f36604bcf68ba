#pragma once

// The library is built with hidden symbols; what a public header marks with ORVENDAL_API is what a shared
// Orvendal exports. A static library needs no mark, and the mark costs it nothing.
#if defined(__GNUC__) || defined(__clang__)
#define ORVENDAL_API __attribute__((visibility("default")))
#else
#define ORVENDAL_API
#endif
