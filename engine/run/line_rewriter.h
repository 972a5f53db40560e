// Applies the whole pair list to one line: pairs in order, occurrences left
// to right without overlap, each counted, confirmed when asked, replaced
// unless declined. Linear in the line's length when nothing is confirmed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/modal_result.h"
#include "engine/text/finder.h"
#include "engine/text/prefilter.h"
#include "engine/text/word_rule.h"

namespace kav {

struct RunState;
class RunWindow;
class RunInputs;
class RunDisplay;
class RunQuestions;
class PairList;
class PatternRewriter;

// What RewriteLine gives: the line as it now reads (the line given, when
// nothing was replaced), valid until the next call, and LineChanged.
struct RewrittenLine {
  std::string_view text;
  bool changed = false;
};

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

  // Counts n occurrences found and replaced elsewhere (without
  // confirmation), as RewriteLine would have counted them.
  void CountFound(std::int32_t n);

  // Where the search texts could stand, for the options and pair list as
  // they read now: a line without a candidate would come back unchanged,
  // uncounted and unasked about.
  const Prefilter& Candidates() {
    PreparePairs();
    return prefilter_;
  }

  // The search texts and the case the filter of Candidates() was last
  // built for.
  const std::vector<std::string>& FoldedSearches() const { return folded_; }
  // Whether a pair may put back the very text it found (its replacement is
  // its search text, in the case compared), for the pairs as they read now.
  bool MayKeepText() {
    PreparePairs();
    return keeps_text_;
  }
  bool FoldedCaseSensitive() const { return case_sensitive_; }

  // The text itself when case sensitive, else with 'a'..'z' made capitals.
  static std::string FoldCase(std::string_view text, bool case_sensitive);
  // Whether the occurrence at 1-based `position` of `length` bytes stands
  // alone: no word character (by `rule`) right before or right after it.
  static bool IsWholeWord(std::string_view text, std::size_t position, std::size_t length,
                          WordRule rule = WordRule::kAscii);

 private:
  class Builder;
  void PreparePairs();
  bool ApplyPair(std::string_view line, std::int32_t j, Occurrences& occurrences, std::size_t first,
                 std::int32_t line_number, std::string_view path);
  void ShowCounters();

  RunState& state_;
  RunInputs& inputs_;
  RunDisplay& display_;
  RunQuestions& questions_;
  PairList& pairs_;
  // Folded search texts of the pairs and their finders, for the options and
  // pair list of version_.
  bool prepared_ = false;
  bool case_sensitive_ = false;
  std::uint64_t version_ = 0;
  std::vector<std::string> folded_;
  std::vector<Finder> finders_;
  Prefilter prefilter_;
  bool keeps_text_ = false;
  bool confirmed_ = false;  // a confirmation was shown for the current pair

  std::string work_;  // the line with every replacement accepted so far
  std::string out_;  // the line being built for the current pair
  std::string before_;  // the line as it reads before a confirmed occurrence
  std::string candidate_;  // the line with the occurrence in hand replaced
  std::string replacement_;  // the current pair's, kept while the pairs may change
  std::unique_ptr<PatternRewriter> patterns_;  // for RunState::Patterns
};

// What the run makes of the answer to one confirmation, for literal and
// pattern pairs alike: whether the occurrence is replaced. "Abort" asks the
// run to stop, "Yes always" ends confirmation for the rest of the run.
bool TakeConfirmAnswer(RunState& state, ModalResult answer);

}  // namespace kav
