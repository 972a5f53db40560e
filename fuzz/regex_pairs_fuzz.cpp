// Any bytes as one -E pair and a line (split at NULs: flags, pattern,
// replacement, line): a pattern either compiles or is refused with a reason;
// every match lies in the line, its replacement is made, and the filter
// that passes over lines lets through every line in which a match is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_pairs.h"
#include "engine/text/match_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (int k = 0; k < 3; ++k) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) return 0;
    parts.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  const std::string_view line = bytes;
  if (parts[1].size() > 256 || line.size() > 4096) return 0;
  const bool case_sensitive = parts[0].find('i') == std::string_view::npos;
  std::string error;
  const std::vector<std::string> lines = {std::string(parts[1]), std::string(parts[2])};
  const std::unique_ptr<kav::cli::RegexPairs> pairs = kav::cli::RegexPairs::Compile(lines, case_sensitive, &error);
  if (!pairs) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  // The filter a run's plan makes for the pattern: a line it passes over
  // holds no match. (An empty line's one candidate would be in its line end.)
  const kav::MatchPlan plan({{lines[0], lines[1]}}, {case_sensitive, false, kav::WordRule::kAscii, pairs.get()});
  const bool passed = line.empty() || plan.Candidates().Next(line.data(), 0, line.size()) < line.size();
  std::vector<std::string_view> groups;
  std::string out;
  std::size_t from = 0;
  for (int found = 0; found < 64 && from <= line.size() && pairs->Find(0, line, from, &groups); ++found) {
    if (!passed) __builtin_trap();
    const std::string_view match = groups[0];
    const std::size_t start = static_cast<std::size_t>(match.data() - line.data());
    if (start < from || start + match.size() > line.size()) __builtin_trap();
    pairs->Expand(0, groups, &out);
    from = start + (match.empty() ? 1 : match.size());
  }
  return 0;
}
