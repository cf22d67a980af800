// What the processor offers beyond the x86-64 baseline, asked once, so that
// pixel loops can pick a wider kernel per call (never per pixel).
#pragma once

namespace zebavi {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEBAVI_HAVE_AVX2_KERNELS 1
// Not for 64-bit Windows: GCC there cannot align the stack to 64 bytes for
// spilled 512-bit registers (GCC bug 54412), so the baseline kernels serve.
#if !defined(_WIN32)
#define ZEBAVI_HAVE_AVX512_KERNELS 1
#endif
#endif

[[nodiscard]] inline bool CpuHasAvx2() noexcept {
#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// AVX-512 with byte lanes (F and BW): 64-pixel groups, byte masks, masked
// loads and stores.
[[nodiscard]] inline bool CpuHasAvx512Bw() noexcept {
#if defined(ZEBAVI_HAVE_AVX512_KERNELS)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

} // namespace zebavi
