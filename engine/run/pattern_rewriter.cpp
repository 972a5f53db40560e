#include "engine/run/pattern_rewriter.h"

#include "engine/run/run_state.h"
#include "engine/run/run_window.h"
#include "engine/text/occurrence_loop.h"
#include "engine/text/word_rule.h"
#include "platform/utf8_char.h"

namespace kav {
namespace {

// Whether `at` falls between two characters rather than inside a valid
// UTF-8 sequence: an empty match is never taken inside one.
bool AtCharacterBoundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return true;
  if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) return true;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const std::size_t lead = at - back;
    std::size_t length = 0;
    if (DecodeUtf8(text, lead, &length) >= 0) return length <= back;
  }
  return true;
}

}  // namespace

std::size_t PatternRewriter::NextCharacter(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  if (at < text.size()) DecodeUtf8(text, at, &length);
  return at + length;
}

void PatternRewriter::ShowCounters() {
  display_.ShowCounter(RunLabel::LNBFoundInFile, state_.FoundInFile);
  display_.ShowCounter(RunLabel::LTotalFound, state_.TotalFound);
  display_.ShowCounter(RunLabel::LNbReplacedInFile, state_.ReplacedInFile);
  display_.ShowCounter(RunLabel::LTotalReplaced, state_.TotalReplaced);
}

RewrittenLine PatternRewriter::RewriteLine(const MatchPlan& plan, std::string_view source_line,
                                           std::int32_t line_number, std::string_view path) {
  pairs_ = plan.Patterns();
  bool changed = false;
  for (std::size_t j = 0; j < pairs_->PairCount() && !state_.StopRequested; ++j) {
    const std::string_view line = changed ? std::string_view(work_) : source_line;
    if (ApplyPair(j, line, line_number, path)) {
      work_.swap(out_);
      changed = true;
    }
  }
  if (!changed) return {source_line, false};
  return {work_, true};
}

// Pair j over a line held whole, its candidates found by the pattern. The
// new line is built in out_; `line` may be work_, which is not touched until
// the pair is done.
class PatternRewriter::PatternLine {
 public:
  PatternLine(PatternRewriter& r, std::size_t j, std::string_view line, OccurrenceTally& tally)
      : r_(r),
        j_(j),
        line_(line),
        tally_(tally),
        whole_word_(r.inputs_.WholeWordChecked()),
        rule_(r.state_.WordCharacters),
        // Matches that start right after a word character are all refused
        // alike, so the search may go on from the next character that
        // follows none; only where every match starts on a character is
        // none passed over.
        skip_refused_starts_(whole_word_ && r.pairs_->StartsOnCharacters(j)) {
    r_.out_.clear();
  }

  bool Find(std::size_t from, Occurrence* found) {
    while (from <= line_.size() && !r_.state_.StopRequested) {
      // A search may read the rest of the line; Stop is let through at
      // least once for each kStopCheckBytes so read.
      r_.scanned_ += line_.size() - from;
      if (r_.scanned_ >= kStopCheckBytes) {
        r_.scanned_ = 0;
        tally_.Flush();  // the counters as they are, while a message is handled
        PumpOneMessage(r_.display_);
        if (r_.state_.StopRequested) return false;
      }
      if (!r_.pairs_->Find(j_, line_, from, &r_.groups_)) return false;
      const std::size_t start = static_cast<std::size_t>(r_.groups_[0].data() - line_.data());
      const std::size_t end = start + r_.groups_[0].size();
      if (start == end && (start == last_end_ || !AtCharacterBoundary(line_, start))) {
        from = NextCharacter(line_, start);
        continue;
      }
      *found = {start, end};
      expanded_ = false;
      return true;
    }
    return false;
  }
  bool Undecided(const Occurrence&, bool) const { return false; }
  // Whole word is judged on the line as the pair found it, before the pair's
  // own replacements (literal pairs look at the line as it now reads): the
  // pattern's anchors and word boundaries see that same line, so what a
  // pattern means by a word and what whole word takes for one never differ
  // within a pair.
  bool Refused(const Occurrence& found, std::size_t* resume) const {
    if (!whole_word_) return false;
    if (found.start > 0 && WordEndsBefore(rule_, line_, found.start)) {
      std::size_t from = NextCharacter(line_, found.start);
      while (skip_refused_starts_ && from < line_.size() && WordEndsBefore(rule_, line_, from))
        from = NextCharacter(line_, from);
      *resume = from;
      return true;
    }
    if (found.end < line_.size() && WordStartsAt(rule_, line_, found.end)) {
      *resume = NextCharacter(line_, found.start);
      return true;
    }
    return false;
  }
  Confirmation Shown(const Occurrence& found) {
    const std::string& replacement = Replacement();
    r_.before_.assign(r_.out_);
    r_.before_.append(line_.substr(copied_));
    r_.candidate_.assign(r_.out_);
    r_.candidate_.append(line_.substr(copied_, found.start - copied_));
    r_.candidate_.append(replacement);
    r_.candidate_.append(line_.substr(found.end));
    return {r_.before_, r_.candidate_, false};
  }
  void Replace(const Occurrence& found) {
    const std::string& replacement = Replacement();
    r_.out_.append(line_.substr(copied_, found.start - copied_));
    r_.out_.append(replacement);
    copied_ = found.end;
    replaced_any_ = true;
  }
  std::size_t After(const Occurrence& found) {
    last_end_ = found.end;
    return found.end;
  }
  void Stopped() {}

  // Whether a replacement was made; the new line is then in out_.
  bool Finish() {
    if (!replaced_any_) return false;
    r_.out_.append(line_.substr(copied_));
    return true;
  }

 private:
  // The replacement of the match in hand, made once it is wanted.
  const std::string& Replacement() {
    if (!expanded_) {
      r_.replacement_.clear();
      r_.pairs_->Expand(j_, r_.groups_, &r_.replacement_);
      expanded_ = true;
    }
    return r_.replacement_;
  }

  PatternRewriter& r_;
  const std::size_t j_;
  const std::string_view line_;
  OccurrenceTally& tally_;
  const bool whole_word_;
  const WordRule rule_;
  const bool skip_refused_starts_;
  std::size_t copied_ = 0;
  std::size_t last_end_ = std::string_view::npos;
  bool expanded_ = false;
  bool replaced_any_ = false;
};

bool PatternRewriter::ApplyPair(std::size_t j, std::string_view line, std::int32_t line_number,
                                std::string_view path) {
  line_number_ = line_number;
  path_ = path;
  if (!hooks_.stop) {
    hooks_.stop = &state_.StopRequested;
    hooks_.confirm_each = &state_.ConfirmEach;
    hooks_.counted = [this] { ShowCounters(); };
    hooks_.confirm = [this](const Confirmation& shown) {
      return TakeConfirmAnswer(state_, questions_.ConfirmReplacement(path_, line_number_, shown.before, shown.after));
    };
  }
  const MatchCounters counters(&state_.FoundInFile, &state_.TotalFound, &state_.ReplacedInFile,
                               &state_.TotalReplaced);
  OccurrenceTally tally(counters, hooks_);
  PatternLine text(*this, j, line, tally);
  Occurrence found;
  if (text.Find(0, &found)) TakeOccurrences(text, tally, hooks_, found);
  return text.Finish();
}

}  // namespace kav
