#include "engine/text/line_index.h"

#include "engine/text/line_stops.h"
#include "engine/text/prefilter.h"

namespace kav {
namespace {

// An index for `filter` of no lines yet.
void ClearIndex(const Prefilter& filter, LineIndex* index) {
  index->generation = filter.Generation();
  index->ends.clear();
  index->candidate_lines.clear();
  index->counted = false;
  index->found.clear();
  index->total = 0;
  index->lines = 0;
}

}  // namespace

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

bool BuildLineIndex(const char* data, std::size_t size, const Prefilter& filter, LineIndex* index) {
  ClearIndex(filter, index);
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

bool BuildCountedIndex(const char* data, std::size_t size, const Prefilter& filter,
                       const std::function<std::uint32_t(std::string_view)>& count, LineIndex* index) {
  ClearIndex(filter, index);
  if (size > UINT32_MAX) return false;
  LineStops scan{data, size};
  std::size_t lines = 0;       // lines ended before the block
  std::size_t line_start = 0;  // where the line after them begins
  std::size_t at = filter.Next(data, 0, size);
  // A line with a candidate whose end is not reached yet.
  bool open = false;
  std::size_t open_start = 0;
  // Counts the line [start, stop) and looks for the next candidate from
  // `end`, after its line end.
  auto counted = [&](std::size_t line, std::size_t start, std::size_t stop, std::size_t end) {
    const std::uint32_t found = count(std::string_view(data + start, stop - start));
    index->candidate_lines.push_back(static_cast<std::uint32_t>(line));
    index->found.push_back(found);
    index->total += found;
    at = end < size ? filter.Next(data, end, size) : size;
  };
  for (std::size_t block = 0; block < size; block += 64) {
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
