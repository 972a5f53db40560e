#include "engine/run/pattern_rewriter.h"

#include "engine/run/run_state.h"
#include "engine/run/run_window.h"
#include "engine/text/word_rule.h"

namespace kav {
namespace {

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  return 2;
}

// Whether `at` falls between two characters rather than inside a valid
// UTF-8 sequence: an empty match is never taken inside one.
bool AtCharacterBoundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return true;
  if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) return true;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const std::size_t lead = at - back;
    if (DecodeAt(text, lead) >= 0) return SequenceLength(static_cast<unsigned char>(text[lead])) <= back;
  }
  return true;
}

}  // namespace

std::size_t PatternRewriter::NextCharacter(std::string_view text, std::size_t at) {
  if (at < text.size() && DecodeAt(text, at) >= 0) return at + SequenceLength(static_cast<unsigned char>(text[at]));
  return at + 1;
}

void PatternRewriter::ShowCounters() {
  display_.ShowCounter(RunLabel::LNBFoundInFile, state_.FoundInFile);
  display_.ShowCounter(RunLabel::LTotalFound, state_.TotalFound);
  display_.ShowCounter(RunLabel::LNbReplacedInFile, state_.ReplacedInFile);
  display_.ShowCounter(RunLabel::LTotalReplaced, state_.TotalReplaced);
}

RewrittenLine PatternRewriter::RewriteLine(std::string_view source_line, std::int32_t line_number,
                                           std::string_view path) {
  bool changed = false;
  for (std::size_t j = 0; j < pairs_.PairCount() && !state_.StopRequested; ++j) {
    const std::string_view line = changed ? std::string_view(work_) : source_line;
    if (ApplyPair(j, line, line_number, path)) {
      work_.swap(out_);
      changed = true;
    }
  }
  if (!changed) return {source_line, false};
  return {work_, true};
}

// Builds the new line in out_; `line` may be work_, which is not touched
// until the pair is done. Whole word is judged on the line the pair is
// applied to, the same text the pattern's own anchors see.
bool PatternRewriter::ApplyPair(std::size_t j, std::string_view line, std::int32_t line_number,
                                std::string_view path) {
  const bool whole_word = inputs_.WholeWordChecked();
  const WordRule rule = state_.WordCharacters;
  bool replaced_any = false;
  bool counted = false;
  std::size_t copied = 0;
  std::size_t from = 0;
  std::size_t last_end = std::string_view::npos;
  // Matches that start right after a word character are all refused alike,
  // so the search may go on from the next character that follows none;
  // only where every match starts on a character is none passed over.
  const bool skip_refused_starts = whole_word && pairs_.StartsOnCharacters(j);
  out_.clear();
  while (from <= line.size() && !state_.StopRequested) {
    // A search may read the rest of the line; Stop is let through at least
    // once for each kStopCheckBytes so read.
    scanned_ += line.size() - from;
    if (scanned_ >= kStopCheckBytes) {
      scanned_ = 0;
      PumpOneMessage(display_);
      if (state_.StopRequested) break;
    }
    if (!pairs_.Find(j, line, from, &groups_)) break;
    const std::size_t start = static_cast<std::size_t>(groups_[0].data() - line.data());
    const std::size_t end = start + groups_[0].size();
    if (start == end && (start == last_end || !AtCharacterBoundary(line, start))) {
      from = NextCharacter(line, start);
      continue;
    }
    if (whole_word && start > 0 && WordEndsBefore(rule, line, start)) {
      from = NextCharacter(line, start);
      while (skip_refused_starts && from < line.size() && WordEndsBefore(rule, line, from))
        from = NextCharacter(line, from);
      continue;
    }
    if (whole_word && end < line.size() && WordStartsAt(rule, line, end)) {
      from = NextCharacter(line, start);
      continue;
    }
    replacement_.clear();
    pairs_.Expand(j, groups_, &replacement_);
    CheckedIncrement(state_.FoundInFile);
    CheckedIncrement(state_.TotalFound);
    counted = true;
    bool replace = true;
    if (state_.ConfirmEach) {
      before_.assign(out_);
      before_.append(line.substr(copied));
      candidate_.assign(out_);
      candidate_.append(line.substr(copied, start - copied));
      candidate_.append(replacement_);
      candidate_.append(line.substr(end));
      ShowCounters();
      const ModalResult answer = questions_.ConfirmReplacement(path, line_number, before_, candidate_);
      replace = TakeConfirmAnswer(state_, answer);
    }
    if (replace) {
      CheckedIncrement(state_.ReplacedInFile);
      CheckedIncrement(state_.TotalReplaced);
      out_.append(line.substr(copied, start - copied));
      out_.append(replacement_);
      copied = end;
      replaced_any = true;
    }
    last_end = end;
    from = end;
  }
  if (counted) ShowCounters();
  if (!replaced_any) return false;
  out_.append(line.substr(copied));
  return true;
}

}  // namespace kav
