// Applies pattern pairs to one line, as the line rewriter does literal
// ones: pairs in order, each to what the earlier ones made; matches left to
// right without overlap, an empty match right where the last one ended
// skipped (the search goes on one character further); each counted,
// confirmed when asked, replaced unless declined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/line_rewriter.h"
#include "engine/text/pattern_pairs.h"

namespace kav {

struct RunState;
class RunInputs;
class RunDisplay;
class RunQuestions;

class PatternRewriter {
 public:
  PatternRewriter(RunState& state, RunInputs& inputs, RunDisplay& display, RunQuestions& questions)
      : state_(state), inputs_(inputs), display_(display), questions_(questions) {}

  // Applies the plan's pattern pairs (which it must have) to `source_line`.
  RewrittenLine RewriteLine(const MatchPlan& plan, std::string_view source_line, std::int32_t line_number,
                            std::string_view path);

  // Where the next search starts after an empty match at `at`: past the
  // UTF-8 character there, or one byte where none is.
  static std::size_t NextCharacter(std::string_view text, std::size_t at);

 private:
  class PatternLine;
  bool ApplyPair(std::size_t j, std::string_view line, std::int32_t line_number, std::string_view path);
  void ShowCounters();

  RunState& state_;
  RunInputs& inputs_;
  RunDisplay& display_;
  RunQuestions& questions_;
  const PatternPairs* pairs_ = nullptr;  // of the line in hand
  MatchHooks hooks_;  // how a pair's occurrences are counted, asked about and stopped
  std::int32_t line_number_ = 0;  // of the line in hand, for a question
  std::string_view path_;
  std::vector<std::string_view> groups_;
  std::string work_;         // the line with every replacement accepted so far
  std::string out_;          // the line being built for the current pair
  std::string replacement_;  // the current match's
  std::string before_;
  std::string candidate_;
  // How much the searches since Stop was last let through may have read.
  std::size_t scanned_ = 0;
  static constexpr std::size_t kStopCheckBytes = std::size_t{1} << 20;
};

}  // namespace kav
