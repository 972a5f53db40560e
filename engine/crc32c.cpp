/*
 * Computes the checksum with the processor's instruction where the build and the machine offer it,
 * and otherwise with a table, giving the same value. Both loops work on the inverted register, and
 * Crc32c does the inversion on the way in and out.
 */
#include "engine/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
#define KAV_CRC32C_SSE42 1
#endif

namespace kav {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78;  // reflected

// Entry i is the register after the eight bits of i are shifted out. For 128, seven shifts give 1
// and the eighth leaves kPolynomial itself.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

std::uint32_t Portable(std::uint32_t c, const unsigned char* p, std::size_t n) {
  for (; n > 0; --n, ++p) c = kTable[(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

#ifdef KAV_CRC32C_SSE42
// The processor's own instruction, eight bytes a step: the texts of a whole
// run go through here.
__attribute__((target("sse4.2"))) std::uint32_t Sse42(std::uint32_t c, const unsigned char* p, std::size_t n) {
  std::uint64_t c64 = c;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    // Copied because p need not be aligned for an eight-byte read.
    std::memcpy(&word, p, 8);
    c64 = _mm_crc32_u64(c64, word);
  }
  c = static_cast<std::uint32_t>(c64);
  for (; n > 0; --n, ++p) c = _mm_crc32_u8(c, *p);
  return c;
}

bool HasSse42() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

std::uint32_t Crc32c(std::uint32_t crc, const char* data, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // Undoes the inversion that ended the previous piece, so pieces chain; no bytes give back `crc`
  // unchanged.
  std::uint32_t c = ~crc;
#ifdef KAV_CRC32C_SSE42
  if (HasSse42()) return ~Sse42(c, p, n);
#endif
  return ~Portable(c, p, n);
}

}  // namespace kav
