// The row engine of the rectangle transfer at each vector width. TransferRows
// (transfer.h) picks the widest that the processor has, once per call; each
// gives the same bytes as the pixel rules in row_kernels.h.
#pragma once

#include <cstdint>

#include "imaging/cpu_features.h"

namespace zebavi {

// 16-pixel groups with the compiler's vector types (SSE2 on x86-64): every
// processor.
void TransferRows16(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
                    std::uint16_t destinationSkip, const std::uint8_t* source,
                    std::uint8_t* destination, std::uint8_t mode, std::uint8_t key) noexcept;

#if defined(ZEBAVI_HAVE_AVX512_KERNELS)
// 64-pixel groups with AVX-512BW, for processors where CpuHasAvx512Bw().
void TransferRows64(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
                    std::uint16_t destinationSkip, const std::uint8_t* source,
                    std::uint8_t* destination, std::uint8_t mode, std::uint8_t key) noexcept;
#endif

} // namespace zebavi
