#include "engine/text/line_index.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/text/line_stops.h"
#include "engine/text/match_plan.h"
#include "engine/text/prefilter.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kav {
namespace {

// Passes the whole blocks [block, to) of data[0, size), where no line holds
// a candidate: adds the lines they end to *lines and sets *line_start after
// the last of them. `carry` as in LineStops. False at a Ctrl-Z.
using PassBlocks = bool (*)(const char* data, std::size_t size, std::size_t block, std::size_t to,
                            std::uint64_t* carry, std::size_t* lines, std::size_t* line_start);

// Where the line ending at the stop `last` (a CR or an LF) is followed by
// the next.
inline std::size_t AfterStop(const char* data, std::size_t size, std::size_t last) {
  return last + (data[last] == '\r' && last + 1 < size && data[last + 1] == '\n' ? 2 : 1);
}

bool PassBlocksPlain(const char* data, std::size_t size, std::size_t block, std::size_t to,
                     std::uint64_t* carry, std::size_t* lines, std::size_t* line_start) {
  std::uint64_t last_stops = 0;
  std::size_t last_block = 0;
  std::uint64_t ctrl_z = 0;
  std::size_t n = 0;
  for (; block < to; block += 64) {
    const Stops m = StopsAt(data + block);
    ctrl_z |= m.ctrl_z;
    const std::uint64_t stops = LineEnds(m.cr, m.lf, carry);
    n += CountBits(stops);
    last_block = stops != 0 ? block : last_block;
    last_stops = stops != 0 ? stops : last_stops;
  }
  if (ctrl_z != 0) return false;
  *lines += n;
  if (last_stops != 0) *line_start = AfterStop(data, size, last_block + 63 - static_cast<std::size_t>(__builtin_clzll(last_stops)));
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Blocks never cross a call boundary (Bits is always inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

// The bytes of two 32-byte compares, one bit each.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Bits(__m256i low, __m256i high) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same, 32 bytes to a compare. A line ends at every CR that no LF
// follows and at every LF: the stops are counted in the vector's bytes, and
// the last one looked for at the end. Reads data[to], which must lie in the
// text.
[[gnu::target("avx2")]] bool PassBlocksAvx2(const char* data, std::size_t size, std::size_t block, std::size_t to,
                                            std::uint64_t* carry, std::size_t* lines, std::size_t* line_start) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i eot = _mm256_set1_epi8(kCtrlZ);
  const __m256i zero = _mm256_setzero_si256();
  __m256i ctrl_z = zero;
  std::size_t n = 0;
  for (std::size_t at = block; at < to;) {
    // A byte's count goes up by at most 2 a block: 127 blocks fit.
    const std::size_t stop = std::min(to, at + 127 * 64);
    __m256i counts = zero;
    for (; at < stop; at += 64) {
      const __m256i v0 = Load(data + at), v1 = Load(data + at + 32);
      const __m256i lf_next0 = _mm256_cmpeq_epi8(Load(data + at + 1), lf);
      const __m256i lf_next1 = _mm256_cmpeq_epi8(Load(data + at + 33), lf);
      const __m256i ends0 = _mm256_or_si256(_mm256_andnot_si256(lf_next0, _mm256_cmpeq_epi8(v0, cr)), _mm256_cmpeq_epi8(v0, lf));
      const __m256i ends1 = _mm256_or_si256(_mm256_andnot_si256(lf_next1, _mm256_cmpeq_epi8(v1, cr)), _mm256_cmpeq_epi8(v1, lf));
      counts = _mm256_sub_epi8(_mm256_sub_epi8(counts, ends0), ends1);
      ctrl_z = _mm256_or_si256(ctrl_z, _mm256_or_si256(_mm256_cmpeq_epi8(v0, eot), _mm256_cmpeq_epi8(v1, eot)));
    }
    const __m256i sums = _mm256_sad_epu8(counts, zero);
    n += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                  _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  if (!_mm256_testz_si256(ctrl_z, ctrl_z)) return false;
  // Counted there, a CR LF's line ends at its LF: an LF right behind the
  // block before ends nothing, and a CR at the end whose LF is beyond ends
  // its line.
  if (*carry != 0 && data[block] == '\n') --n;
  if (data[to - 1] == '\r' && data[to] == '\n') ++n;
  *carry = data[to - 1] == '\r' ? 1 : 0;
  *lines += n;
  if (n != 0) {
    // The last CR or LF, looked for block by block from the end; after it
    // the next line begins, also when it is the LF of a CR LF.
    std::uint64_t found = 0;
    std::size_t at = to;
    while (found == 0 && at > block) {
      at -= 64;
      const __m256i v0 = Load(data + at), v1 = Load(data + at + 32);
      found = Bits(_mm256_or_si256(_mm256_cmpeq_epi8(v0, cr), _mm256_cmpeq_epi8(v0, lf)),
                   _mm256_or_si256(_mm256_cmpeq_epi8(v1, cr), _mm256_cmpeq_epi8(v1, lf)));
    }
    if (found != 0) *line_start = AfterStop(data, size, at + 63 - static_cast<std::size_t>(__builtin_clzll(found)));
  }
  return true;
}
#endif

PassBlocks WidestPassBlocks() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return PassBlocksAvx2;
#endif
  return PassBlocksPlain;
}

std::atomic<PassBlocks> pass_blocks{WidestPassBlocks()};

// An index for the plan of `generation`, of no lines yet.
void ClearIndex(std::uint64_t generation, LineIndex* index) {
  index->generation = generation;
  index->ends.clear();
  index->candidate_lines.clear();
  index->counted = false;
  index->found.clear();
  index->total = 0;
  index->first_changed = SIZE_MAX;
  index->lines = 0;
}

}  // namespace

void UseWideLineScan(bool wide) { pass_blocks = wide ? WidestPassBlocks() : PassBlocksPlain; }

std::size_t OffsetAfterLines(const char* data, std::size_t size, std::size_t lines) {
  if (lines == 0) return 0;
  LineStops scan{data, size};
  for (std::size_t block = 0; block < size; block += 64) {
    std::uint64_t stops = 0, cr_lf = 0;
    if (!scan.At(block, &stops, &cr_lf)) break;
    const std::size_t n = CountBits(stops);
    if (n < lines) {
      lines -= n;
      continue;
    }
    for (; lines > 1; --lines) stops &= stops - 1;
    return EndAfter(block, stops & -stops, cr_lf);
  }
  return size;  // the last line, without an end
}

bool BuildLineIndex(const char* data, std::size_t size, const MatchPlan& plan, LineIndex* index) {
  ClearIndex(plan.Generation(), index);
  const Prefilter& filter = plan.Candidates();
  if (size > UINT32_MAX) return false;
  // The line ends as ReadLine finds them: CR LF, a lone CR, a lone LF.
  std::vector<std::uint32_t>& ends = index->ends;
  LineStops scan{data, size};
  for (std::size_t block = 0; block < size; block += 64) {
    std::uint64_t stops = 0, cr_lf = 0;
    if (!scan.At(block, &stops, &cr_lf)) return false;
    for (; stops != 0; stops &= stops - 1) {
      ends.push_back(static_cast<std::uint32_t>(EndAfter(block, stops & -stops, cr_lf)));
    }
  }
  // The last line needs no end.
  if (size > 0 && (ends.empty() || ends.back() < size)) ends.push_back(static_cast<std::uint32_t>(size));
  // A line holds a candidate when it starts at or before it and its end
  // begins at or after it: the line end of a CR LF begins at the CR.
  std::size_t line = 0;
  for (std::size_t at = filter.Next(data, 0, size); at < size;) {
    auto stop_of = [&](std::size_t k) -> std::size_t {
      const std::size_t end = ends[k];
      const std::size_t start = k == 0 ? 0 : ends[k - 1];
      if (end - start >= 1 && data[end - 1] != '\r' && data[end - 1] != '\n') return end;  // no line end
      if (end - start >= 2 && data[end - 1] == '\n' && data[end - 2] == '\r') return end - 2;
      return end - 1;
    };
    // Every line before the last has a line end, which begins before its
    // end: one ending at or before `at` stops before it.
    while (ends[line] <= at) ++line;
    while (stop_of(line) < at) ++line;
    const std::size_t start = line == 0 ? 0 : ends[line - 1];
    if (start > at) {
      // The LF of a CR LF: it goes by with its line, as in SkipLines.
      at = filter.Next(data, start, size);
      continue;
    }
    index->candidate_lines.push_back(static_cast<std::uint32_t>(line));
    if (++line == ends.size()) break;
    at = filter.Next(data, ends[line - 1], size);
  }
  return true;
}

bool BuildCountedIndex(const char* data, std::size_t size, const MatchPlan& plan,
                       const std::function<std::uint32_t(std::string_view, std::span<const std::size_t>)>& count,
                       LineIndex* index) {
  ClearIndex(plan.Generation(), index);
  const Prefilter& filter = plan.Candidates();
  if (size > UINT32_MAX) return false;
  LineStops scan{data, size};
  std::size_t lines = 0;       // lines ended before the block
  std::size_t line_start = 0;  // where the line after them begins
  std::size_t at = filter.Next(data, 0, size);
  // A line with a candidate whose end is not reached yet.
  bool open = false;
  std::size_t open_start = 0;
  // Counts the line [start, stop), whose first candidate is `at`, and looks
  // for the next candidate from `end`, after its line end. The candidates
  // after the first are looked for in the whole text, where the filter
  // goes by blocks: the first beyond the line is the next one to come.
  std::vector<std::size_t> candidates;
  auto counted = [&](std::size_t line, std::size_t start, std::size_t stop, std::size_t end) {
    candidates.clear();
    std::size_t next = at;
    while (next < stop) {
      candidates.push_back(next - start);
      next = filter.Next(data, next + 1, size);
    }
    const std::uint32_t found = count(std::string_view(data + start, stop - start), candidates);
    index->candidate_lines.push_back(static_cast<std::uint32_t>(line));
    index->found.push_back(found);
    index->total += found;
    at = next >= end ? next : end < size ? filter.Next(data, end, size) : size;
  };
  const PassBlocks pass = pass_blocks.load(std::memory_order_relaxed);
  for (std::size_t block = 0; block < size; block += 64) {
    if (!open) {
      // The blocks wholly before the next candidate only end lines.
      const std::size_t to = std::min(at, size - 1) & ~std::size_t{63};
      if (to > block) {
        if (!pass(data, size, block, to, &scan.carry, &lines, &line_start)) return false;
        block = to;
        if (block >= size) break;
      }
    }
    std::uint64_t stops = 0, cr_lf = 0;
    if (!scan.At(block, &stops, &cr_lf)) return false;
    if (open && stops != 0) {
      // Its end is the first in this block.
      counted(lines, open_start, block + static_cast<std::size_t>(__builtin_ctzll(stops)),
              EndAfter(block, stops & -stops, cr_lf));
      open = false;
    }
    // The candidates in this block: a line holds one when it starts at or
    // before it and its end begins at or after it.
    while (!open && at < block + 64 && at < size) {
      const std::uint64_t before = stops & ((std::uint64_t{1} << (at - block)) - 1);
      const std::size_t line = lines + CountBits(before);
      const std::size_t start =
          before != 0 ? EndAfter(block, std::uint64_t{1} << (63 - __builtin_clzll(before)), cr_lf) : line_start;
      if (start > at) {
        // The LF of a CR LF: it goes by with its line, as in SkipLines.
        at = filter.Next(data, start, size);
        continue;
      }
      const std::uint64_t after = stops & ~before;
      if (after == 0) {
        open = true;
        open_start = start;
        break;
      }
      counted(line, start, block + static_cast<std::size_t>(__builtin_ctzll(after)),
              EndAfter(block, after & -after, cr_lf));
    }
    if (stops != 0) {
      lines += CountBits(stops);
      line_start = EndAfter(block, std::uint64_t{1} << (63 - __builtin_clzll(stops)), cr_lf);
    }
  }
  // The last line needs no end.
  if (open) counted(lines, open_start, size, size);
  index->lines = lines + (line_start < size ? 1 : 0);
  index->counted = true;
  return true;
}

}  // namespace kav
