// Finding a search text in a line, with letters compared without regard to
// case when asked: ASCII ones by a quick byte mask, the rest (for a search
// text beyond ASCII) by Unicode's folding.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/text/case_fold.h"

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
    if (!case_sensitive && FoldsByUnicode(needle)) {
      folded_ = std::make_shared<const FoldedNeedle>(needle);
      return;
    }
    Prepare(static_cast<unsigned char>(needle.front()), &first_, &first_mask_);
    Prepare(static_cast<unsigned char>(needle.back()), &last_, &last_mask_);
#if defined(__SSE2__)
    first_v_ = _mm_set1_epi8(static_cast<char>(first_));
    first_mask_v_ = _mm_set1_epi8(static_cast<char>(first_mask_));
    last_v_ = _mm_set1_epi8(static_cast<char>(last_));
    last_mask_v_ = _mm_set1_epi8(static_cast<char>(last_mask_));
    if (needle.size() <= 16) {
      // The whole text as one block, letters compared with bit 0x20 forced on.
      alignas(16) unsigned char value[16] = {}, mask[16] = {};
      for (std::size_t k = 0; k < needle.size(); ++k) {
        Prepare(static_cast<unsigned char>(needle[k]), &value[k], &mask[k]);
      }
      needle_v_ = _mm_load_si128(reinterpret_cast<const __m128i*>(value));
      needle_mask_v_ = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
      needle_bits_ = (1u << needle.size()) - 1;
    }
#endif
  }

  // The first position at or after `from` where the text stands, or std::string_view::npos.
  std::size_t Find(std::string_view hay, std::size_t from) const {
    if (folded_) return folded_->Find(hay, from);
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
          if (MatchesAt(h + at, hay.size() - at)) return at;
        }
      }
      if (i < end) {
        // One last block that ends at the last start; positions already seen
        // are masked off.
        std::size_t at0 = end - 16;
        unsigned m = block(at0) & (~0u << (i - at0));
        for (; m != 0; m &= m - 1) {
          std::size_t at = at0 + static_cast<std::size_t>(__builtin_ctz(m));
          if (MatchesAt(h + at, hay.size() - at)) return at;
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

  // The bytes of `hay` the occurrence found at `at` takes: the search text's
  // own length, unless Unicode folding pairs characters of other lengths
  // (the Kelvin sign with k).
  [[gnu::always_inline]] std::size_t LengthAt(std::string_view hay, std::size_t at) const {
    return folded_ ? folded_->LengthAt(hay, at) : needle_.size();
  }
  // The bytes every occurrence takes, or 0 when they differ (LengthAt).
  std::size_t FixedLength() const { return folded_ ? 0 : needle_.size(); }
  // The most bytes an occurrence can take.
  std::size_t MaxLength() const { return folded_ ? folded_->MaxLength() : needle_.size(); }

 private:
  // A letter is compared with bit 0x20 forced on (the only other byte that
  // gives the same value is the letter's other case).
  void Prepare(unsigned char c, unsigned char* value, unsigned char* mask) const {
    bool letter = !case_sensitive_ && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    *mask = letter ? 0x20 : 0;
    *value = c | *mask;
  }

  // Whether the text stands at `at`, where `room` bytes can be read and the
  // first and last bytes are known to match.
  bool MatchesAt(const unsigned char* at, std::size_t room) const {
#if defined(__SSE2__)
    if (needle_bits_ != 0 && room >= 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i eq = _mm_cmpeq_epi8(_mm_or_si128(a, needle_mask_v_), needle_v_);
      return (static_cast<unsigned>(_mm_movemask_epi8(eq)) & needle_bits_) == needle_bits_;
    }
#endif
    (void)room;
    return MiddleMatches(at);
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

  friend class Occurrences;

  // Candidates among the 64 starts at `at`: bit k is set where the first and
  // last bytes stand at at + k. Reads up to at + 62 + the text's length.
  std::uint64_t ChunkMask(const unsigned char* at) const {
    return BlockMask(at) | BlockMask(at + 16) << 16 | BlockMask(at + 32) << 32 |
           BlockMask(at + 48) << 48;
  }

  // The same for 16 starts.
  std::uint64_t BlockMask(const unsigned char* at) const {
#if defined(__SSE2__)
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + needle_.size() - 1));
    __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_mask_v_), first_v_),
                               _mm_cmpeq_epi8(_mm_or_si128(b, last_mask_v_), last_v_));
    return static_cast<unsigned>(_mm_movemask_epi8(eq));
#else
    return ScalarMask(at, 16);
#endif
  }

  // Candidates among the `count` (at most 64) starts at `at`.
  std::uint64_t ScalarMask(const unsigned char* at, std::size_t count) const {
    const std::size_t n = needle_.size();
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < count; ++k) {
      bool hit = (at[k] | first_mask_) == first_ && (at[k + n - 1] | last_mask_) == last_;
      mask |= static_cast<std::uint64_t>(hit) << k;
    }
    return mask;
  }

  std::string_view needle_;  // folded when not case sensitive
  bool case_sensitive_;
  std::shared_ptr<const FoldedNeedle> folded_;  // for a search text beyond ASCII, when case is ignored
  unsigned char first_ = 0, first_mask_ = 0, last_ = 0, last_mask_ = 0;
#if defined(__SSE2__)
  __m128i first_v_{}, first_mask_v_{}, last_v_{}, last_mask_v_{};
  __m128i needle_v_{}, needle_mask_v_{};
  unsigned needle_bits_ = 0;  // one bit per byte of a text of at most 16 bytes
#endif
};

// The occurrences of a finder's text in one line, left to right. The
// candidates of 64 starts are worked out at once and kept, so going on right
// after an occurrence costs no new scan: a line with an occurrence every few
// dozen bytes costs little more per byte than one with none.
class Occurrences {
 public:
  // `finder` and `line` must outlive the cursor.
  Occurrences(const Finder& finder, std::string_view line)
      : finder_(finder),
        line_(reinterpret_cast<const unsigned char*>(line.data())),
        size_(line.size()),
        end_(finder.needle_.empty() || line.size() < MinLength(finder) ? 0 : line.size() - MinLength(finder) + 1) {}

  // The first occurrence at or after `from`, or std::string_view::npos.
  // Successive calls must not go back before an earlier `from`.
  [[gnu::always_inline]] std::size_t Next(std::size_t from) {
#ifndef NDEBUG
    // The candidates before an earlier `from` were dropped from the mask.
    assert(from >= earliest_);
    earliest_ = from;
#endif
    if (from >= end_) return std::string_view::npos;
    if (from - base_ >= 64 || !loaded_) {
      // Never loaded for a folded text, so that its test stays off the path
      // of close occurrences.
      if (finder_.folded_) return finder_.folded_->Find({reinterpret_cast<const char*>(line_), size_}, from);
      Load(from);
    } else {
      mask_ &= ~std::uint64_t{0} << (from - base_);
    }
    for (;;) {
      for (; mask_ != 0; mask_ &= mask_ - 1) {
        std::size_t at = base_ + static_cast<std::size_t>(__builtin_ctzll(mask_));
        if (finder_.MatchesAt(line_ + at, size_ - at)) return at;
      }
      if (end_ - base_ <= 64) return std::string_view::npos;
      Load(base_ + 64);
    }
  }

 private:
  static std::size_t MinLength(const Finder& finder) {
    return finder.folded_ ? finder.folded_->MinLength() : finder.needle_.size();
  }

  // The candidates among the starts from `at` on, at most 64 of them.
  [[gnu::always_inline]] void Load(std::size_t at) {
    base_ = at;
    loaded_ = true;
    if (end_ - at >= 64) {
      mask_ = finder_.ChunkMask(line_ + at);
    } else if (end_ >= 64) {
      // The last 64 starts of the line, with those before `at` dropped.
      mask_ = finder_.ChunkMask(line_ + end_ - 64) >> (at - (end_ - 64));
    } else if (end_ >= 16) {
      // A short line: blocks of 16, the last one ending at the last start.
      const std::size_t count = end_ - at;
      std::size_t k = 0;
      mask_ = 0;
      for (; count - k >= 16; k += 16) mask_ |= finder_.BlockMask(line_ + at + k) << k;
      if (k < count) mask_ |= finder_.BlockMask(line_ + end_ - 16) >> (16 - (count - k)) << k;
    } else {
      mask_ = finder_.ScalarMask(line_ + at, end_ - at);
    }
  }

  const Finder& finder_;
  const unsigned char* line_;
  std::size_t size_;
  std::size_t end_;  // one past the last start
  std::size_t base_ = 0;
  std::uint64_t mask_ = 0;  // bit k: a candidate at base_ + k
  bool loaded_ = false;
#ifndef NDEBUG
  std::size_t earliest_ = 0;
#endif
};

}  // namespace kav
