// Hooks into the global memory blocks for tests: how many blocks live, and
// allocations that fail on purpose. Not installed: hosts have no use for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/global_memory.h"

namespace zebavi {

// Live blocks, for leak checks.
[[nodiscard]] std::size_t GlobalBlockCount() noexcept;

// Lets the next `successes` allocations and growths succeed and fails every
// one after them (or, not `persistent`, only the one after them), until
// called again with a negative value (the default).
void GlobalSetFailAfter(long successes, bool persistent = true) noexcept;

// Allocations and growths failed on purpose since GlobalSetFailAfter was
// last given a count of 0 or more.
[[nodiscard]] std::size_t GlobalFailuresInjected() noexcept;

} // namespace zebavi
