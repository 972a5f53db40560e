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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/finder.h"
#include "engine/text/word_rule.h"

namespace kav {

// What a rewrite gives: the line as it now reads (the line given, when
// nothing was replaced), valid until the next call, and whether an
// occurrence was replaced.
struct RewrittenLine {
  std::string_view text;
  bool changed = false;
};

// The four counters of a run. Going beyond 2147483647 raises EIntOverflow
// at the very occurrence.
struct MatchCounters {
  std::int32_t* found_in_file;
  std::int32_t* total_found;
  std::int32_t* replaced_in_file;
  std::int32_t* total_replaced;
};

// What a question about one occurrence shows.
struct Confirmation {
  // The line as it reads now, and as it would read with the occurrence
  // replaced. For a streamed line, a stretch of both around the occurrence,
  // each cut end marked with "…".
  std::string_view before;
  std::string_view after;
  bool excerpt = false;
};

struct MatchHooks {
  // Once *stop is set, no further occurrence is taken.
  const bool* stop = nullptr;
  // Whether each occurrence is asked about; the answer may switch it off.
  const bool* confirm_each = nullptr;
  // Asks about one occurrence, already counted as found: whether to
  // replace it. It may set whole word anew, from this occurrence on.
  std::function<bool(const Confirmation&)> confirm;
  // The counters changed: after a pair is done with a line (or a streamed
  // piece), and before a question.
  std::function<void()> counted;
  // A pair begins with a line where it is found (whole word may be set anew
  // from here).
  std::function<void()> pair_found;
  // After a pair of a whole line about which a question was asked: the
  // pairs and options may be set anew, for the next pair on.
  std::function<void()> refresh;
};

// The search texts as typed, folded unless case sensitive: ASCII letters
// made capitals, and a text beyond ASCII by Unicode's folding (case_fold.h).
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

  // The pairs in order, search text and replacement as typed.
  void SetPairs(const std::vector<std::pair<std::string, std::string>>& pairs, bool case_sensitive);
  void SetWholeWord(bool whole_word, WordRule rule) {
    whole_word_ = whole_word;
    rule_ = rule;
  }
  bool WholeWord() const { return whole_word_; }

  // The search texts folded for the case set, and that case.
  const std::vector<std::string>& FoldedSearches() const { return folded_; }
  bool CaseSensitive() const { return case_sensitive_; }
  // Whether some pair may put back the very text it found (its replacement
  // is its search text, in the case compared).
  bool MayKeepText() const { return keeps_text_; }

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
  struct Tally;
  class Builder;
  struct Stage;
  bool ApplyPair(std::string_view line, std::size_t j, std::size_t pos, const MatchCounters& counters,
                 const MatchHooks& hooks, bool* asked);
  // Whether the occurrence at `pos` of `length` bytes in `in` stands alone.
  // Before in[copied] the text now reads `earlier` then `made` (the new text
  // handed on so far: its last four bytes at least, or all of it).
  bool Alone(std::string_view earlier, std::string_view made, std::string_view in, std::size_t copied,
             std::size_t pos, std::size_t length);
  // Counts one occurrence found, asks about it when each is asked about, and
  // counts it replaced unless declined: whether to replace it.
  bool Take(Tally& tally, const MatchCounters& counters, const MatchHooks& hooks, const Confirmation& shown);
  void Run(std::size_t stage, bool final);
  void Slice(std::size_t stage, std::size_t limit, bool last);

  std::size_t slice_bytes_;
  bool case_sensitive_ = false;
  bool whole_word_ = false;
  WordRule rule_ = WordRule::kAscii;
  std::vector<std::string> folded_;
  std::vector<std::string> replacements_;
  std::vector<Finder> finders_;
  bool keeps_text_ = false;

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
