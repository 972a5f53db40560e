// The obvious way to apply pairs to a line, one occurrence at a time on a
// copy of the whole line: what the matcher's fast paths are held against.
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/word_rule.h"

namespace kav::testing {

inline std::string PlainRewrite(std::string line, const std::vector<std::pair<std::string, std::string>>& pairs,
                                bool case_sensitive, bool whole_word, int* found,
                                WordRule rule = WordRule::kAscii) {
  auto same = [&](char a, char b) {
    if (case_sensitive) return a == b;
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)) &&
           ((a >= 0 && std::isalpha(static_cast<unsigned char>(a))) || a == b);
  };
  // The 62 ASCII letters and digits by the C library; the Unicode rule by
  // its own classification.
  auto word_before = [&](std::size_t at) {
    if (rule == WordRule::kAscii) return std::isalnum(static_cast<unsigned char>(line[at - 1])) && line[at - 1] >= 0;
    return WordEndsBefore(rule, line, at);
  };
  auto word_at = [&](std::size_t at) {
    if (rule == WordRule::kAscii) return std::isalnum(static_cast<unsigned char>(line[at])) && line[at] >= 0;
    return WordStartsAt(rule, line, at);
  };
  for (const auto& [search, replacement] : pairs) {
    if (search.empty()) continue;
    std::size_t from = 0;
    for (;;) {
      std::size_t at = std::string::npos;
      for (std::size_t p = from; p + search.size() <= line.size() && at == std::string::npos; ++p) {
        bool all = true;
        for (std::size_t k = 0; k < search.size() && all; ++k) all = same(line[p + k], search[k]);
        if (all) at = p;
      }
      if (at == std::string::npos) break;
      const std::size_t end = at + search.size();
      const bool alone = (at == 0 || !word_before(at)) && (end >= line.size() || !word_at(end));
      if (whole_word && !alone) {
        from = at + 1;
        continue;
      }
      ++*found;
      line = line.substr(0, at) + replacement + line.substr(end);
      from = at + replacement.size();
    }
  }
  return line;
}

}  // namespace kav::testing
