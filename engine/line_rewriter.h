// Applies the whole pair list to one line: pairs in order, occurrences left
// to right without overlap, each counted, confirmed when asked, replaced
// unless declined. Linear in the line's length when nothing is confirmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/finder.h"

namespace kav {

struct RunState;
class RunWindow;
class PairList;

class LineRewriter {
 public:
  LineRewriter(RunState& state, RunWindow& window, PairList& pairs);
  ~LineRewriter();
  LineRewriter(const LineRewriter&) = delete;
  LineRewriter& operator=(const LineRewriter&) = delete;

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
  class Builder;
  void PreparePairs();
  bool ApplyPair(std::string_view line, std::int32_t j, Occurrences& occurrences, std::size_t first,
                 std::int32_t line_number, std::string_view path);
  void ShowCounters();

  RunState& state_;
  RunWindow& window_;
  PairList& pairs_;
  // Folded search texts of the pairs and their finders, for the options and
  // pair list of version_.
  bool prepared_ = false;
  bool case_sensitive_ = false;
  std::uint64_t version_ = 0;
  std::vector<std::string> folded_;
  std::vector<Finder> finders_;
  bool confirmed_ = false;  // a confirmation was shown for the current pair

  std::string out_;  // the line being built for the current pair
  std::string before_;  // the line as it reads before a confirmed occurrence
};

}  // namespace kav
