// Hooks into the writing of movie data for tests. Not installed.
#pragma once

#include <cstdint>

namespace zebavi::avi {

// Where the forms of files created from now on end: the first form's end
// from the file's start, a later form's bytes; 0 for the library's own
// limits (1 GiB each). Small limits let a test reach later forms with a few
// kilobytes.
void SetFormLimitsForTests(std::uint64_t first, std::uint64_t later) noexcept;

} // namespace zebavi::avi
