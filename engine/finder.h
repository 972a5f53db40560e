// Finding a search text in a line, with ASCII letters compared without
// regard to case when asked.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kav {

inline unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Finds a search text in a line, comparing ASCII letters without regard to
// case when asked. The text is scanned for its first and last bytes sixteen
// positions at a time; only where both stand is the middle compared.
class Finder {
 public:
  // `needle` is folded (capitals) unless case_sensitive, and must outlive
  // the finder. An empty needle is never found.
  Finder(std::string_view needle, bool case_sensitive)
      : needle_(needle), case_sensitive_(case_sensitive) {
    if (needle.empty()) return;
    Prepare(static_cast<unsigned char>(needle.front()), &first_, &first_mask_);
    Prepare(static_cast<unsigned char>(needle.back()), &last_, &last_mask_);
#if defined(__SSE2__)
    first_v_ = _mm_set1_epi8(static_cast<char>(first_));
    first_mask_v_ = _mm_set1_epi8(static_cast<char>(first_mask_));
    last_v_ = _mm_set1_epi8(static_cast<char>(last_));
    last_mask_v_ = _mm_set1_epi8(static_cast<char>(last_mask_));
#endif
  }

  // The first position at or after `from` where the text stands, or std::string_view::npos.
  std::size_t Find(std::string_view hay, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (n == 0 || from > hay.size() || hay.size() - from < n) return std::string_view::npos;
    const std::size_t end = hay.size() - n + 1;  // one past the last start
    const unsigned char* h = reinterpret_cast<const unsigned char*>(hay.data());
    std::size_t i = from;
#if defined(__SSE2__)
    if (end - i >= 16) {
      const __m128i first = first_v_, first_mask = first_mask_v_;
      const __m128i last = last_v_, last_mask = last_mask_v_;
      auto block = [&](std::size_t at) -> unsigned {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + n - 1));
        __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_mask), first),
                                   _mm_cmpeq_epi8(_mm_or_si128(b, last_mask), last));
        return static_cast<unsigned>(_mm_movemask_epi8(eq));
      };
      for (; i + 16 <= end; i += 16) {
        for (unsigned m = block(i); m != 0; m &= m - 1) {
          std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(m));
          if (MiddleMatches(h + at)) return at;
        }
      }
      if (i < end) {
        // One last block that ends at the last start; positions already seen
        // are masked off.
        std::size_t at0 = end - 16;
        unsigned m = block(at0) & (~0u << (i - at0));
        for (; m != 0; m &= m - 1) {
          std::size_t at = at0 + static_cast<std::size_t>(__builtin_ctz(m));
          if (MiddleMatches(h + at)) return at;
        }
      }
      return std::string_view::npos;
    }
#endif
    for (; i < end; ++i) {
      if ((h[i] | first_mask_) == first_ && (h[i + n - 1] | last_mask_) == last_ &&
          MiddleMatches(h + i)) {
        return i;
      }
    }
    return std::string_view::npos;
  }

 private:
  // A letter is compared with bit 0x20 forced on (the only other byte that
  // gives the same value is the letter's other case).
  void Prepare(unsigned char c, unsigned char* value, unsigned char* mask) const {
    bool letter = !case_sensitive_ && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    *mask = letter ? 0x20 : 0;
    *value = c | *mask;
  }

  bool MiddleMatches(const unsigned char* at) const {
    const std::size_t n = needle_.size();
    if (n <= 2) return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(needle_.data());
    if (case_sensitive_) return std::memcmp(at + 1, p + 1, n - 2) == 0;
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (UpperAscii(at[k]) != p[k]) return false;
    }
    return true;
  }

  std::string_view needle_;  // folded when not case sensitive
  bool case_sensitive_;
  unsigned char first_ = 0, first_mask_ = 0, last_ = 0, last_mask_ = 0;
#if defined(__SSE2__)
  __m128i first_v_{}, first_mask_v_{}, last_v_{}, last_mask_v_{};
#endif
};


}  // namespace kav
