#include "engine/text/prefilter.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif


namespace kav {

namespace {

// Texts compared block by block; beyond this many the byte table serves.
constexpr std::size_t kMaxVectorEntries = 8;

bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

// 32 bytes of text, compared all at once. Written with the compiler's
// vector types, so that each build target gets its widest blocks: two SSE2
// halves, or one AVX2 register where the processor has it.
typedef unsigned char Block __attribute__((vector_size(32)));
typedef signed char BlockHits __attribute__((vector_size(32)));
constexpr std::size_t kBlock = sizeof(Block);

struct Prefilter::Broadcast {
  Block value[kMaxVectorEntries][3];  // each entry's bytes, repeated
  Block mask[kMaxVectorEntries][3];
};

// Byte j of a position (0, 1, 2) may start entry k only if bit k is set in
// low[j][its low half] and in high[j][its high half]; each table of 16 is
// there twice, once for each half of a 32-byte register.
struct Prefilter::Nibbles {
  alignas(32) unsigned char low[3][32];
  alignas(32) unsigned char high[3][32];
};

// Blocks never cross a call boundary (Load is always inlined), so the
// calling convention the compiler warns about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

struct PrefilterScan {
  [[gnu::always_inline]] static Block Load(const unsigned char* p) {
    Block b;
    std::memcpy(&b, p, sizeof b);
    return b;
  }

  // Blocks from *i on while every byte they compare lies before `end`,
  // for N texts. Gives the first confirmed candidate, or sets *i to where
  // the blocks stopped and gives `end`.
  template <std::size_t N>
  [[gnu::always_inline]] static std::size_t Loop(const Prefilter& f, const unsigned char* data,
                                                 std::size_t* i, std::size_t end) {
    const Prefilter::Broadcast& b = *f.broadcast_;
    std::size_t last[N];
    for (std::size_t k = 0; k < N; ++k) last[k] = f.entries_[k].at[2];
    // The second byte is read for every text (a text of one byte matches any).
    const std::size_t reach = std::max<std::size_t>(f.reach_, 1);
    std::size_t at = *i;
    for (; at + kBlock + reach <= end; at += kBlock) {
      const Block d0 = Load(data + at), d1 = Load(data + at + 1);
      BlockHits any = {};
#pragma GCC unroll 8
      for (std::size_t k = 0; k < N; ++k) {
        BlockHits hit = (d0 | b.mask[k][0]) == b.value[k][0];
        hit &= (d1 | b.mask[k][1]) == b.value[k][1];
        hit &= (Load(data + at + last[k]) | b.mask[k][2]) == b.value[k][2];
        any |= hit;
      }
      std::uint64_t words[4];
      std::memcpy(words, &any, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) == 0) continue;
      for (std::size_t w = 0; w < 4; ++w) {
        // Each byte of a hit is 0xff: its lowest bit marks it.
        for (std::uint64_t m = words[w] & 0x0101010101010101u; m != 0; m &= m - 1) {
          std::size_t p = at + 8 * w + static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
          // A long text may still run past the end.
          for (const Prefilter::Entry& entry : f.entries_) {
            if (f.EntryAt(entry, data, p, end)) return p;
          }
        }
      }
    }
    *i = at;
    return end;
  }

#if defined(__x86_64__) && defined(__GNUC__)
  // The byte halves of 32 bytes looked up in a pair of tables: bit k set
  // where entry k is allowed.
  [[gnu::target("avx2"), gnu::always_inline]] static __m256i Allowed(__m256i bytes, __m256i low, __m256i high) {
    const __m256i halves = _mm256_set1_epi8(0x0f);
    const __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, halves));
    const __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halves));
    return _mm256_and_si256(lo, hi);
  }

  // The blocks by the nibble tables: three lookups per 32 positions, however
  // many texts (up to 8). Same contract as Blocks.
  [[gnu::target("avx2")]] static std::size_t NibbleBlocks(const Prefilter& f, const unsigned char* data,
                                                       std::size_t* i, std::size_t end) {
    const Prefilter::Nibbles& t = *f.nibbles_;
    __m256i low[3], high[3];
    for (int j = 0; j < 3; ++j) {
      low[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.low[j]));
      high[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.high[j]));
    }
    std::size_t at = *i;
    for (; at + kBlock + 2 <= end; at += kBlock) {
      // Loaded here, not through a helper: a 32-byte value crossing a call
      // between AVX2 code and other code would not pass the same way.
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 1));
      const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 2));
      const __m256i allowed = _mm256_and_si256(
          _mm256_and_si256(Allowed(b0, low[0], high[0]), Allowed(b1, low[1], high[1])), Allowed(b2, low[2], high[2]));
      auto m = static_cast<std::uint32_t>(
          ~_mm256_movemask_epi8(_mm256_cmpeq_epi8(allowed, _mm256_setzero_si256())));
      for (; m != 0; m &= m - 1) {
        const std::size_t p = at + static_cast<std::size_t>(__builtin_ctz(m));
        for (const Prefilter::Entry& entry : f.entries_) {
          if (f.EntryAt(entry, data, p, end)) return p;
        }
      }
    }
    *i = at;
    return end;
  }
#endif

  // The loop for the number of texts, each compiled for the widest blocks
  // the processor offers.
  // The choice between the clones is made while the program is loaded,
  // before ThreadSanitizer's runtime is up; under it, the default one serves.
  // PE files have no load-time choice (ifunc) at all.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(_WIN32)
  [[gnu::target_clones("avx2", "default")]]
#endif
  static std::size_t Blocks(const Prefilter& f, const unsigned char* data, std::size_t* i,
                            std::size_t end) {
    switch (f.entries_.size()) {
      case 1: return Loop<1>(f, data, i, end);
      case 2: return Loop<2>(f, data, i, end);
      case 3: return Loop<3>(f, data, i, end);
      case 4: return Loop<4>(f, data, i, end);
      case 5: return Loop<5>(f, data, i, end);
      case 6: return Loop<6>(f, data, i, end);
      case 7: return Loop<7>(f, data, i, end);
      default: return Loop<kMaxVectorEntries>(f, data, i, end);
    }
  }
};

Prefilter::Prefilter()
    : pairs_table_(new std::uint64_t[65536 / 64]()), broadcast_(new Broadcast()), nibbles_(new Nibbles()) {}
Prefilter::~Prefilter() = default;

void Prefilter::Build(const std::vector<std::string>& searches, bool case_sensitive) {
  every_ = false;
  entries_.clear();
  std::memset(nibbles_.get(), 0, sizeof(Nibbles));
  std::fill(singles_, singles_ + 4, 0);
  std::fill(pairs_table_.get(), pairs_table_.get() + 65536 / 64, 0);
  min_length_ = 0;
  reach_ = 0;
  for (const std::string& s : searches) {
    if (s.empty()) continue;
    Entry e{};
    e.length = s.size();
    e.at[0] = 0;
    e.at[1] = 1;
    e.at[2] = static_cast<std::uint8_t>(std::min(s.size() - 1, kReach));
    for (int k = 0; k < 3; ++k) {
      if (e.at[k] >= s.size()) {
        // A text of one byte has no second: any byte there matches.
        e.mask[k] = e.value[k] = 0xff;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(s[e.at[k]]);
      e.mask[k] = (!case_sensitive && IsLetter(c)) ? 0x20 : 0;
      e.value[k] = c | e.mask[k];
    }
    auto same = [&](const Entry& o) {
      return std::memcmp(o.value, e.value, 3) == 0 && std::memcmp(o.mask, e.mask, 3) == 0 &&
             std::memcmp(o.at, e.at, 3) == 0;
    };
    auto it = std::find_if(entries_.begin(), entries_.end(), same);
    if (it != entries_.end()) {
      // The shorter text decides how near the end a candidate may stand.
      it->length = std::min(it->length, e.length);
    } else {
      entries_.push_back(e);
      it = entries_.end() - 1;
    }
    AllowFirstBytes(s, static_cast<std::size_t>(it - entries_.begin()), case_sensitive);
    min_length_ = min_length_ == 0 ? e.length : std::min(min_length_, e.length);
    reach_ = std::max<std::size_t>(reach_, e.at[2]);
  }
  use_table_ = entries_.size() > kMaxVectorEntries;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  use_nibbles_ = avx2 && !use_table_;
#endif
  if (!use_table_) {
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      for (int j = 0; j < 3; ++j) {
        std::memset(&broadcast_->value[k][j], entries_[k].value[j], kBlock);
        std::memset(&broadcast_->mask[k][j], entries_[k].mask[j], kBlock);
      }
    }
    return;
  }
  auto variants = [](unsigned char value, unsigned char mask) {
    return std::pair<unsigned char, unsigned char>(value, value & ~mask);
  };
  for (const Entry& e : entries_) {
    auto [a0, a1] = variants(e.value[0], e.mask[0]);
    if (e.length == 1) {
      for (unsigned char c : {a0, a1}) singles_[c >> 6] |= std::uint64_t{1} << (c & 63);
      continue;
    }
    auto [b0, b1] = variants(e.value[1], e.mask[1]);
    for (unsigned char c0 : {a0, a1}) {
      for (unsigned char c1 : {b0, b1}) {
        unsigned index = unsigned{c0} << 8 | c1;
        pairs_table_[index >> 6] |= std::uint64_t{1} << (index & 63);
      }
    }
  }
}

void Prefilter::AllowFirstBytes(const std::string& s, std::size_t k, bool case_sensitive) {
  if (k >= 8) return;  // beyond the table's bits: the byte table serves then
  const auto bit = static_cast<unsigned char>(1u << k);
  for (std::size_t j = 0; j < 3; ++j) {
    unsigned char* low = nibbles_->low[j];
    unsigned char* high = nibbles_->high[j];
    if (j >= s.size()) {
      // No byte there: any byte allows the text.
      for (int n = 0; n < 32; ++n) {
        low[n] |= bit;
        high[n] |= bit;
      }
      continue;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    for (unsigned char v : {c, (!case_sensitive && IsLetter(c)) ? static_cast<unsigned char>(c ^ 0x20) : c}) {
      low[v & 15] |= bit;
      low[16 + (v & 15)] |= bit;
      high[v >> 4] |= bit;
      high[16 + (v >> 4)] |= bit;
    }
  }
}

bool Prefilter::EntryAt(const Entry& e, const unsigned char* data, std::size_t i, std::size_t end) const {
  if (end - i < e.length) return false;
  for (int k = 0; k < 3; ++k) {
    if (e.at[k] < e.length && (data[i + e.at[k]] | e.mask[k]) != e.value[k]) return false;
  }
  return true;
}

void Prefilter::BuildEvery() {
  Build({}, true);
  every_ = true;
}

std::size_t Prefilter::NextScalar(const unsigned char* data, std::size_t from, std::size_t end) const {
  for (std::size_t i = from; end - i >= min_length_; ++i) {
    for (const Entry& e : entries_) {
      if (EntryAt(e, data, i, end)) return i;
    }
  }
  return end;
}

std::size_t Prefilter::NextTable(const unsigned char* data, std::size_t from, std::size_t end) const {
  for (std::size_t i = from; end - i >= min_length_; ++i) {
    unsigned c = data[i];
    if (singles_[c >> 6] >> (c & 63) & 1) return i;
    if (end - i >= 2) {
      unsigned index = c << 8 | data[i + 1];
      if (pairs_table_[index >> 6] >> (index & 63) & 1) return i;
    }
  }
  return end;
}

std::size_t Prefilter::Next(const char* text, std::size_t from, std::size_t end) const {
  assert(from <= end);
  if (every_) return from;
  const auto* data = reinterpret_cast<const unsigned char*>(text);
  if (entries_.empty() || end - from < min_length_) return end;
  if (use_table_) return NextTable(data, from, end);
  std::size_t i = from;
#if defined(__x86_64__) && defined(__GNUC__)
  std::size_t found = use_nibbles_ ? PrefilterScan::NibbleBlocks(*this, data, &i, end)
                                   : PrefilterScan::Blocks(*this, data, &i, end);
#else
  std::size_t found = PrefilterScan::Blocks(*this, data, &i, end);
#endif
  if (found != end) return found;
  // The last bytes, too few for a block.
  return NextScalar(data, i, end);
}

}  // namespace kav
