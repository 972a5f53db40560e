// Applies the whole pair list, as the window reads now, to one line: through
// the pair matcher, with the run's counters, its questions and its stop.
// Linear in the line's length when nothing is confirmed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/modal_result.h"
#include "engine/text/match_plan.h"
#include "engine/text/pair_matcher.h"
#include "engine/text/word_rule.h"

namespace kav {

struct RunState;
class RunWindow;
class RunInputs;
class RunDisplay;
class RunQuestions;
class PairList;
class PatternRewriter;

class LineRewriter {
 public:
  LineRewriter(RunState& state, RunWindow& window, PairList& pairs);
  // Reads the options from `inputs`, shows its counters on `display` and
  // asks `questions` about each replacement when the run confirms them.
  LineRewriter(RunState& state, RunInputs& inputs, RunDisplay& display, RunQuestions& questions,
               PairList& pairs);
  ~LineRewriter();
  LineRewriter(const LineRewriter&) = delete;
  LineRewriter& operator=(const LineRewriter&) = delete;

  // Rewrites `source_line`; line_number and path serve only the confirmation.
  RewrittenLine RewriteLine(std::string_view source_line, std::int32_t line_number,
                            std::string_view path);

  // A line too long to hold, streamed through in pieces: StartLine, its
  // text piece by piece, EndLine. The new text goes to `sink` as it is
  // decided. The pairs and options are those of the line's start; a
  // question shows a stretch of the line around the occurrence.
  void StartLine(std::int32_t line_number, std::string_view path, PairMatcher::Sink sink);
  void PushLine(std::string_view piece) { matcher_.Push(piece); }
  void EndLine() { matcher_.End(); }
  // Whether an occurrence of the line streaming was replaced so far.
  bool LineReplaced() const { return matcher_.Replaced(); }
  // Whether lines are matched as pattern pairs, which take a line whole.
  bool TakesWholeLines() const;

  // Counts n occurrences found and replaced elsewhere (without
  // confirmation), as RewriteLine would have counted them.
  void CountFound(std::int32_t n);
  // The run's four counters.
  MatchCounters Counters();

  // The pairs and options as they read now: the plan last made, or a new
  // one when one of them changed since.
  const std::shared_ptr<const MatchPlan>& Plan();

  // The text itself when case sensitive, else with 'a'..'z' made capitals.
  static std::string FoldCase(std::string_view text, bool case_sensitive) {
    return kav::FoldCase(text, case_sensitive);
  }
  // Whether the occurrence at 1-based `position` of `length` bytes stands
  // alone: no word character (by `rule`) right before or right after it.
  static bool IsWholeWord(std::string_view text, std::size_t position, std::size_t length,
                          WordRule rule = WordRule::kAscii) {
    return kav::IsWholeWord(text, position, length, rule);
  }

 private:
  // The hooks through which the matcher counts, asks and stops.
  void SetHooks(std::int32_t line_number, std::string_view path);
  void ShowCounters();

  RunState& state_;
  RunInputs& inputs_;
  RunDisplay& display_;
  RunQuestions& questions_;
  PairList& pairs_;
  // The plan for the pair list of version_ and the options it names.
  std::shared_ptr<const MatchPlan> plan_;
  std::uint64_t version_ = 0;
  PairMatcher matcher_;
  MatchHooks hooks_;
  std::int32_t line_number_ = 0;  // of the line in hand, for a question
  std::string_view path_;
  std::unique_ptr<PatternRewriter> patterns_;  // for a plan of pattern pairs
};

// What the run makes of the answer to one confirmation, for literal and
// pattern pairs alike: whether the occurrence is replaced. "Abort" asks the
// run to stop, "Yes always" ends confirmation for the rest of the run.
bool TakeConfirmAnswer(RunState& state, ModalResult answer);

}  // namespace kav
