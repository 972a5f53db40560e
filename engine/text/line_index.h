// Where the lines of a text held whole in memory end, found once: the
// reader then passes over lines without looking at them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace kav {

class MatchPlan;

// Where the lines of a text held whole in memory end, and which of them hold
// a candidate of a filter: with it, the reader passes over lines without
// looking at them again.
struct LineIndex {
  std::uint64_t generation = 0;  // of the plan whose filter found the candidates
  std::vector<std::uint32_t> ends;  // each line's end, after its line end
  std::vector<std::uint32_t> candidate_lines;  // ascending line numbers from 0
  // When `counted`: the occurrences in each line of candidate_lines, as the
  // run counts them without confirmation, for that plan; `total` is their
  // sum. Such an index keeps no line ends, only how many `lines` there are.
  bool counted = false;
  std::vector<std::uint32_t> found;
  std::uint64_t total = 0;
  // The first of them whose text a rewrite changes (an index into `found`),
  // or none: a replacement may put back the text it found.
  std::size_t first_changed = SIZE_MAX;
  std::size_t lines = 0;
};

// Line `line` of the text `data` indexed by `index`, without its line end,
// whose length goes to *end_length.
inline std::string_view IndexedLine(const char* data, const LineIndex& index, std::size_t line,
                                    std::size_t* end_length) {
  const std::size_t start = line == 0 ? 0 : index.ends[line - 1];
  const std::size_t stop = index.ends[line];
  std::size_t n = 0;
  if (data[stop - 1] == '\n') {
    n = stop - start >= 2 && data[stop - 2] == '\r' ? 2 : 1;
  } else if (data[stop - 1] == '\r') {
    n = 1;
  }
  *end_length = n;
  return std::string_view(data + start, stop - start - n);
}

// Fills `index` for the text data[0, size), the whole of a file, as
// TextReader reads it, with the candidates of `plan`; false when it holds a
// Ctrl-Z or is too long to index.
bool BuildLineIndex(const char* data, std::size_t size, const MatchPlan& plan, LineIndex* index);

// The same, counted: `count` gives the occurrences in the text of each line
// with a candidate (without its line end), told where in it the candidates
// stand (ascending offsets; none when the one candidate is in its line end).
bool BuildCountedIndex(const char* data, std::size_t size, const MatchPlan& plan,
                       const std::function<std::uint32_t(std::string_view, std::span<const std::size_t>)>& count,
                       LineIndex* index);

// For tests: the stretches between candidates are scanned with the widest
// vectors the processor has (the default), or else the plain way.
void UseWideLineScan(bool wide);

// Where the `lines`-th line of data[0, size) ends (none has a Ctrl-Z).
std::size_t OffsetAfterLines(const char* data, std::size_t size, std::size_t lines);

}  // namespace kav
