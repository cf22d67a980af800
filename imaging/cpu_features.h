// What the processor offers beyond the x86-64 baseline, asked once, so that
// pixel loops can pick a wider kernel per call (never per pixel).
#pragma once

namespace zebavi {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEBAVI_HAVE_AVX2_KERNELS 1
#endif

[[nodiscard]] inline bool CpuHasAvx2() noexcept {
#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

} // namespace zebavi
