/*
 * Parses a rate into a whole-number fraction, so that 29.97 stays exactly 2997/100, and turns such
 * a fraction into a frame duration. All three spellings end as a numerator and denominator that
 * share one reduction and range check.
 */
#include "support/frame_rate.h"

#include <numeric>

#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::uint64_t kMaxFramesPerSecond = 1000000;

[[noreturn]] void Bad(const std::string& text) {
    throw UsageError("--fps needs a rate such as 25, 29.97 or 30000/1001, not '" + text + "'");
}

// Digits only; false on anything else or when the value passes 2^32.
bool ParseDigits(const std::string& text, std::uint64_t* value) {
    // Ten digits reach at most 9,999,999,999, so v cannot overflow before the 32-bit test at the
    // end.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = v;
    return v <= 0xFFFFFFFFu;
}

} // namespace

std::uint32_t FrameRate::MicroSecondsPerFrame() const noexcept {
    if (rate == 0) return 0;
    // Adding half the rate rounds to nearest: 30000/1001 gives 1001015000 / 30000 = 33367.
    const std::uint64_t us = (std::uint64_t{1000000} * scale + rate / 2) / rate;
    return us > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(us);
}

FrameRate ParseFrameRate(const std::string& text) {
    std::uint64_t numerator = 0, denominator = 1;
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        if (!ParseDigits(text.substr(0, slash), &numerator) ||
            !ParseDigits(text.substr(slash + 1), &denominator))
            Bad(text);
    } else if (const auto dot = text.find('.'); dot != std::string::npos) {
        const std::string whole = text.substr(0, dot), fraction = text.substr(dot + 1);
        std::uint64_t w = 0, f = 0;
        // An empty whole part counts as 0, so ".5" passes, while "25." is refused.
        if (fraction.empty() || fraction.size() > 6 ||
            !ParseDigits(whole.empty() ? "0" : whole, &w) || !ParseDigits(fraction, &f) ||
            w > kMaxFramesPerSecond)
            Bad(text);
        denominator = 1;
        // Counting characters keeps leading zeros: "1.05" gives w = 1, f = 5, denominator 100 and
        // numerator 105.
        for (std::size_t i = 0; i < fraction.size(); ++i)
            denominator *= 10;
        numerator = w * denominator + f;
    } else if (!ParseDigits(text, &numerator)) {
        Bad(text);
    }
    if (numerator == 0 || denominator == 0) Bad(text);
    // Reducing comes before the 32-bit test: "5000.000000" starts as 5000000000/1000000 and fits
    // only as 5000/1.
    const std::uint64_t divisor = std::gcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    // Cross-multiplying avoids rounding at the limits: 1/65535 passes, since 65535 > 65535 is
    // false.
    if (numerator > 0xFFFFFFFFu || denominator > 0xFFFFFFFFu ||
        numerator > kMaxFramesPerSecond * denominator || denominator > 65535 * numerator)
        Bad(text);
    return {static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
}

} // namespace zebavi::tool
