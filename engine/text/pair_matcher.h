// The pairs of a run, matched: each pair in order over the text the earlier
// ones made, occurrences left to right without overlap, letters compared
// with or without regard to case, whole words only when asked (by the word
// rule set). Applied to a whole line, or to a line of any length that
// streams through in pieces: then each pair is a stage that holds only the
// bytes it still needs to decide. What is found is counted into the run's
// counters; whether an occurrence is replaced may be asked through a hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/finder.h"
#include "engine/text/match_plan.h"
#include "engine/text/occurrence_loop.h"
#include "engine/text/word_rule.h"

namespace kav {

// What a rewrite gives: the line as it now reads (the line given, when
// nothing was replaced), valid until the next call, and whether an
// occurrence was replaced.
struct RewrittenLine {
  std::string_view text;
  bool changed = false;
};

// The search texts as typed, folded (ASCII letters made capitals) unless
// case sensitive.
std::string FoldCase(std::string_view text, bool case_sensitive);

// Whether the occurrence at 1-based `position` of `length` bytes stands
// alone: no word character (by `rule`) right before or right after it.
bool IsWholeWord(std::string_view text, std::size_t position, std::size_t length,
                 WordRule rule = WordRule::kAscii);

class PairMatcher {
 public:
  // A streamed line is decided at most `slice_bytes` of input at a time by
  // each pair (fewer when a replacement is much longer than its search
  // text), so that what one stage hands the next stays small.
  static constexpr std::size_t kSliceBytes = std::size_t{64} << 10;
  explicit PairMatcher(std::size_t slice_bytes = kSliceBytes);
  ~PairMatcher();
  PairMatcher(const PairMatcher&) = delete;
  PairMatcher& operator=(const PairMatcher&) = delete;

  // The pairs and options to match with; whole word as the plan has it
  // until SetWholeWord.
  void SetPlan(std::shared_ptr<const MatchPlan> plan);
  // Whole word as read at each use: it may change within a line.
  void SetWholeWord(bool whole_word, WordRule rule) {
    whole_word_ = whole_word;
    rule_ = rule;
  }
  bool WholeWord() const { return whole_word_; }

  // Applies every pair to `line`.
  RewrittenLine RewriteLine(std::string_view line, const MatchCounters& counters, const MatchHooks& hooks);

  // A line streamed through: Start, then its text in pieces of any size
  // (without the line end), then End. The new text goes to `sink` as it is
  // decided, in pieces valid only during the call. The pairs and options
  // must not be set anew meanwhile; whole word may, from a question.
  using Sink = std::function<void(std::string_view)>;
  void Start(const MatchCounters& counters, const MatchHooks& hooks, Sink sink);
  void Push(std::string_view piece);
  void End();
  // Whether an occurrence of the line streaming was replaced so far.
  bool Replaced() const { return stream_replaced_; }

 private:
  class Builder;
  struct Stage;
  class HeldLine;
  class StreamSlice;
  bool ApplyPair(std::string_view line, std::size_t j, std::size_t pos, const MatchCounters& counters,
                 const MatchHooks& hooks, bool* asked);
  // Whether the occurrence at `pos` of `length` bytes in `in` stands alone.
  // Before in[copied] the text now reads `earlier` then `made` (the new text
  // handed on so far: its last four bytes at least, or all of it).
  bool Alone(std::string_view earlier, std::string_view made, std::string_view in, std::size_t copied,
             std::size_t pos, std::size_t length);
  void Run(std::size_t stage, bool final);
  void Slice(std::size_t stage, std::size_t limit, bool last);

  std::size_t slice_bytes_;
  std::shared_ptr<const MatchPlan> plan_;
  bool whole_word_ = false;
  WordRule rule_ = WordRule::kAscii;

  std::string work_;  // the line with every replacement accepted so far
  std::string out_;  // the line being built for the current pair
  std::string before_;  // the line as it reads before a confirmed occurrence
  std::string candidate_;  // the line with the occurrence in hand replaced

  // The line streaming: one stage for each pair with a search text.
  std::vector<Stage> stages_;
  std::size_t live_stages_ = 0;
  std::string sunk_;  // the last stage's output, not handed to the sink yet
  Sink sink_;
  MatchCounters stream_counters_{};
  const MatchHooks* stream_hooks_ = nullptr;
  bool stream_replaced_ = false;
};

}  // namespace kav
