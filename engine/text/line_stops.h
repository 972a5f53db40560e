// The one scanner for line stops: the CRs, LFs and Ctrl-Zs of a text, 64
// bytes at a time, and where its lines end. The reader, the line index and
// the passing over of lines all find line ends with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kav {

inline constexpr char kCtrlZ = 26;

// Without a popcount instruction in the baseline instruction set, the
// library's call would cost more than this.
inline std::size_t CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
}

// The CRs, LFs and Ctrl-Zs among the 64 bytes at p, one bit per byte.
struct Stops {
  std::uint64_t cr = 0, lf = 0, ctrl_z = 0;
};

inline Stops StopsAt(const char* p) {
  Stops m;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eot = _mm_set1_epi8(kCtrlZ);
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto bits = [&](__m128i c) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))))
             << (16 * i);
    };
    m.cr |= bits(cr);
    m.lf |= bits(lf);
    m.ctrl_z |= bits(eot);
  }
#else
  for (int i = 0; i < 64; ++i) {
    m.cr |= std::uint64_t{p[i] == '\r'} << i;
    m.lf |= std::uint64_t{p[i] == '\n'} << i;
    m.ctrl_z |= std::uint64_t{p[i] == kCtrlZ} << i;
  }
#endif
  return m;
}

// Bit i set: byte i of the 64 at p is a CR, an LF or a Ctrl-Z.
inline std::uint64_t StopMask(const char* p) {
  const Stops m = StopsAt(p);
  return m.cr | m.lf | m.ctrl_z;
}

// Where lines end among the CRs `cr` and LFs `lf` of a block, one bit per
// byte: at every CR, and at every LF not right behind a CR (a CR's line ends
// after the LF behind it; that LF ends nothing). `carry` tells whether the
// byte before the block is such a CR, and is left telling it of this
// block's last byte.
inline std::uint64_t LineEnds(std::uint64_t cr, std::uint64_t lf, std::uint64_t* carry) {
  const std::uint64_t ends = cr | (lf & ~(cr << 1 | *carry));
  *carry = cr >> 63;
  return ends;
}

// The line ends of data[0, size) block by block, as ReadLine finds them.
struct LineStops {
  const char* data;
  std::size_t size;
  std::uint64_t carry = 0;  // the last byte of the block before is a CR
  // Where line ends begin in the block at `block` (a CR LF at its CR), and
  // which of those are a CR LF; false at a Ctrl-Z.
  [[gnu::always_inline]] bool At(std::size_t block, std::uint64_t* stops, std::uint64_t* cr_lf) {
    Stops m;
    if (size - block >= 64) {
      m = StopsAt(data + block);
    } else {
      char tail[64] = {};
      std::memcpy(tail, data + block, size - block);
      m = StopsAt(tail);
      const std::uint64_t in = (std::uint64_t{1} << (size - block)) - 1;
      m.cr &= in;
      m.lf &= in;
      m.ctrl_z &= in;
    }
    if (m.ctrl_z != 0) return false;
    *cr_lf = m.cr & (m.lf >> 1 | (block + 64 < size && data[block + 64] == '\n' ? std::uint64_t{1} << 63 : 0));
    *stops = LineEnds(m.cr, m.lf, &carry);
    return true;
  }
};

// Where the line that ends at `stop` (a bit of block `block`) ends, after its line end.
inline std::size_t EndAfter(std::size_t block, std::uint64_t stops_bit, std::uint64_t cr_lf) {
  return block + static_cast<std::size_t>(__builtin_ctzll(stops_bit)) + ((cr_lf & stops_bit) != 0 ? 2 : 1);
}

}  // namespace kav
