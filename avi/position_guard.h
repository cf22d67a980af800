// Puts a file's position back where it was when the guard was made: the
// sound functions and the in-place updates leave it unchanged on every way out.
#pragma once

#include <cstdint>

#include "platform/riff/mmio.h"

namespace zebavi::avi {

class PositionGuard {
  public:
    explicit PositionGuard(HMMIO hmmio) noexcept
        : hmmio_(hmmio), position_(mmioSeek64(hmmio, 0, MMIO_SEEK_CUR)) {}
    ~PositionGuard() { (void)mmioSeek64(hmmio_, position_, MMIO_SEEK_SET); }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

  private:
    HMMIO hmmio_;
    std::int64_t position_; // anywhere: a read may have left it past 2^31
};

} // namespace zebavi::avi
