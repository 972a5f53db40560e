// CRC-32C (Castagnoli), the checksum of a run's new texts: the journal
// records it before a file is replaced, so that an undo after a power loss
// can tell the run's text from a later edit. Computed in pieces or at once,
// the result is the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kav {

// Continues `crc` (0 for a start) over n bytes of `data`.
std::uint32_t Crc32c(std::uint32_t crc, const char* data, std::size_t n);

}  // namespace kav
