// Frame rates as AVI headers hold them: dwRate / dwScale frames per second.
#pragma once

#include <cstdint>
#include <string>

namespace zebavi::tool {

struct FrameRate {
    std::uint32_t rate = 0;
    std::uint32_t scale = 1;

    [[nodiscard]] double PerSecond() const noexcept {
        return scale == 0 ? 0.0 : static_cast<double>(rate) / scale;
    }
    // dwMicroSecPerFrame: 1,000,000 x scale / rate, rounded.
    [[nodiscard]] std::uint32_t MicroSecondsPerFrame() const noexcept;
};

// Parses "25", "29.97" (up to 6 decimals) or "30000/1001", reduced to lowest
// terms; throws UsageError for anything else, or for a rate that is not
// between 1/65535 and 1,000,000 frames per second.
[[nodiscard]] FrameRate ParseFrameRate(const std::string& text);

} // namespace zebavi::tool
