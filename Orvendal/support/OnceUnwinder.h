#pragma once

namespace Orvendal {

// Reads run in once-blocks, and a failure to allocate there unwinds through the C library's once function.
// The C library loads the unwinder it needs for that on first use, which in turn needs memory: out of
// memory, it aborts the process instead of letting the failure through. Unwinding through a once-block
// while memory is there loads it for the rest of the run; the first call does so, later ones cost nothing.
void LoadOnceUnwinder() noexcept;

} // namespace Orvendal
