// Applies the whole pair list to one line: pairs in order, occurrences left
// to right without overlap, each counted, confirmed when asked, replaced
// unless declined. Linear in the line's length when nothing is confirmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

struct RunState;
class RunWindow;
class PairList;

class LineRewriter {
 public:
  LineRewriter(RunState& state, RunWindow& window, PairList& pairs)
      : state_(state), window_(window), pairs_(pairs) {}

  // Rewrites `source_line`. Returns LineChanged; when true the rewritten line
  // is in RunState::WorkLine, when false the line stands as it was.
  // line_number and path serve only the confirmation.
  bool RewriteLine(std::string_view source_line, std::int32_t line_number, std::string_view path);

  // The text itself when case sensitive, else with 'a'..'z' made capitals.
  static std::string FoldCase(std::string_view text, bool case_sensitive);
  // Whether the occurrence at 1-based `position` of `length` bytes stands
  // alone: no ASCII letter or digit right before or right after it.
  static bool IsWholeWord(std::string_view text, std::size_t position, std::size_t length);

 private:
  bool ApplyPair(std::string_view line, std::int32_t j, bool case_sensitive,
                 std::int32_t line_number, std::string_view path);
  void ShowCounters();

  RunState& state_;
  RunWindow& window_;
  PairList& pairs_;
  std::string out_;  // the line being built for the current pair
  std::string before_;  // the line as it reads before a confirmed occurrence
};

}  // namespace kav
