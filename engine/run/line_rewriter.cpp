#include "engine/run/line_rewriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/run/pair_list.h"
#include "engine/run/pattern_rewriter.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"

namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// memcpy, with the short pieces that occur between close occurrences copied
// inline: two overlapping moves of a fixed size cost less than a call.
[[gnu::always_inline]] inline void CopyBytes(char* to, const char* from, std::size_t n) {
  auto move = [&](std::size_t at, auto width) {
    char block[decltype(width)::value];
    std::memcpy(block, from + at, sizeof block);
    std::memcpy(to + at, block, sizeof block);
  };
  using W4 = std::integral_constant<std::size_t, 4>;
  using W8 = std::integral_constant<std::size_t, 8>;
  using W16 = std::integral_constant<std::size_t, 16>;
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n > 32) {
    // Read everything before writing: the pieces overlap.
    char head[32], tail[32];
    std::memcpy(head, from, 32);
    std::memcpy(tail, from + n - 32, 32);
    std::memcpy(to, head, 32);
    std::memcpy(to + n - 32, tail, 32);
  } else if (n >= 16) {
    move(0, W16{});
    move(n - 16, W16{});
  } else if (n >= 8) {
    move(0, W8{});
    move(n - 8, W8{});
  } else if (n >= 4) {
    move(0, W4{});
    move(n - 4, W4{});
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace

std::string LineRewriter::FoldCase(std::string_view text, bool case_sensitive) {
  std::string folded(text);
  if (!case_sensitive) {
    for (char& c : folded) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  }
  return folded;
}

bool LineRewriter::IsWholeWord(std::string_view text, std::size_t position, std::size_t length,
                               WordRule rule) {
  if (position > 1 && WordEndsBefore(rule, text, position - 1)) return false;
  if (position + length - 1 < text.size() && WordStartsAt(rule, text, position + length - 1)) return false;
  return true;
}

// The labels show the counters whenever the window is serviced: before a
// confirmation and when a pair is done with the line.
void LineRewriter::ShowCounters() {
  display_.ShowCounter(RunLabel::LNBFoundInFile, state_.FoundInFile);
  display_.ShowCounter(RunLabel::LTotalFound, state_.TotalFound);
  display_.ShowCounter(RunLabel::LNbReplacedInFile, state_.ReplacedInFile);
  display_.ShowCounter(RunLabel::LTotalReplaced, state_.TotalReplaced);
}

void LineRewriter::CountFound(std::int32_t n) {
  if (n == 0) return;
  std::int32_t* counters[] = {&state_.FoundInFile, &state_.TotalFound, &state_.ReplacedInFile,
                              &state_.TotalReplaced};
  for (std::int32_t* counter : counters) {
    std::int32_t sum = 0;
    if (__builtin_add_overflow(*counter, n, &sum)) ThrowIntOverflow();
    *counter = sum;
  }
  ShowCounters();
}

LineRewriter::LineRewriter(RunState& state, RunWindow& window, PairList& pairs)
    : LineRewriter(state, window, window, window, pairs) {}

LineRewriter::LineRewriter(RunState& state, RunInputs& inputs, RunDisplay& display,
                           RunQuestions& questions, PairList& pairs)
    : state_(state), inputs_(inputs), display_(display), questions_(questions), pairs_(pairs) {}

LineRewriter::~LineRewriter() = default;

// The options and the pair list can change only while a message is handled:
// between lines, or while a confirmation is shown. The folded search texts
// and their finders are therefore made anew only when they changed.
void LineRewriter::PreparePairs() {
  const bool case_sensitive = inputs_.CaseSensitiveChecked();
  const std::uint64_t version = pairs_.Version();
  if (prepared_ && case_sensitive == case_sensitive_ && version == version_) return;
  finders_.clear();
  folded_.clear();
  const std::int32_t count = pairs_.PairCount();
  for (std::int32_t j = 0; j < count; ++j) folded_.push_back(FoldCase(pairs_.SearchTextOf(j), case_sensitive));
  // The finders point into folded_, which no longer moves.
  for (const std::string& search : folded_) finders_.emplace_back(search, case_sensitive);
  prefilter_.Build(folded_, case_sensitive);
  keeps_text_ = false;
  for (std::int32_t j = 0; j < count; ++j) {
    if (FoldCase(pairs_.ReplacementOf(j), case_sensitive) == folded_[static_cast<std::size_t>(j)]) keeps_text_ = true;
  }
  if (state_.Patterns) {
    // A line is a candidate when it holds a text some match must hold;
    // every line is when a pattern has none.
    bool texts_case_sensitive = true;
    const std::vector<std::string> texts = state_.Patterns->RequiredTexts(&texts_case_sensitive);
    if (texts.empty()) {
      prefilter_.BuildEvery();
    } else {
      prefilter_.Build(texts, texts_case_sensitive);
    }
    keeps_text_ = true;  // a group may put back what was found
  }
  case_sensitive_ = case_sensitive;
  version_ = version;
  prepared_ = true;
}

RewrittenLine LineRewriter::RewriteLine(std::string_view source_line, std::int32_t line_number,
                                        std::string_view path) {
  if (state_.Patterns) {
    if (!patterns_) patterns_ = std::make_unique<PatternRewriter>(state_, inputs_, display_, questions_, *state_.Patterns);
    return patterns_->RewriteLine(source_line, line_number, path);
  }
  bool line_changed = false;
  PreparePairs();
  for (std::size_t j = 0; j < finders_.size(); ++j) {
    std::string_view line = line_changed ? std::string_view(work_) : source_line;
    std::size_t first = finders_[j].Find(line, 0);
    if (first == npos) continue;
    Occurrences occurrences(finders_[j], line);
    if (ApplyPair(line, static_cast<std::int32_t>(j), occurrences, first, line_number, path)) {
      line_changed = true;
    }
    if (state_.StopRequested) break;
    // A confirmation may have let the user change the pairs or the options.
    if (confirmed_) {
      confirmed_ = false;
      PreparePairs();
    }
  }
  if (!line_changed) return {source_line, false};
  return {work_, true};
}

// Builds the new line in a string through a raw position, so that each piece
// costs one copy and no bookkeeping of the string's own. The string is sized
// ahead; its size is trimmed to what was written at the end.
class LineRewriter::Builder {
 public:
  Builder(std::string& out, std::size_t expected) : out_(out) {
    if (out_.size() < expected) out_.resize(expected);
    room_ = out_.size();
  }
  [[gnu::always_inline]] void Append(std::string_view piece, std::size_t input_left) {
    if (room_ - used_ < piece.size()) Grow(piece.size(), input_left);
    CopyBytes(out_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  std::string_view Text() const { return std::string_view(out_.data(), used_); }
  bool Empty() const { return used_ == 0; }
  char Back() const { return out_[used_ - 1]; }
  void Finish() { out_.resize(used_); }

 private:
  // Room for the piece, for what is left of the input and an eighth more,
  // so that a line grows a few times at most.
  void Grow(std::size_t piece, std::size_t input_left) {
    out_.resize(used_ + piece + input_left + input_left / 8 + 64);
    room_ = out_.size();
  }

  std::string& out_;
  std::size_t used_ = 0;
  std::size_t room_ = 0;
};

// Applies pair j to `line`. The new line is built in
// out_ as it goes: everything before `copied` is already there, the rest of
// `line` is still as it was, so each byte is copied once however many
// occurrences there are. Returns whether a replacement was made; the result
// is then in work_.
bool LineRewriter::ApplyPair(std::string_view line, std::int32_t j, Occurrences& occurrences,
                             std::size_t pos, std::int32_t line_number, std::string_view path) {
  const std::size_t length = folded_[j].size();

  bool replaced_any = false;
  std::size_t copied = 0;
  bool whole_word = inputs_.WholeWordChecked();
  std::string_view replacement;
  std::optional<Builder> out;

  // Without confirmation nothing can look at the counters until the line is
  // done, so the occurrences are counted here and added up once; `headroom`
  // is how many can be added before a counter would overflow.
  struct Tally {
    LineRewriter* self;
    std::int32_t pending = 0;
    bool counted = false;
    std::int32_t headroom = 0;
    void Flush() {
      RunState& s = self->state_;
      s.FoundInFile += pending;
      s.TotalFound += pending;
      s.ReplacedInFile += pending;
      s.TotalReplaced += pending;
      pending = 0;
      headroom = INT32_MAX - std::max({s.FoundInFile, s.TotalFound, s.ReplacedInFile, s.TotalReplaced});
    }
    ~Tally() {
      Flush();
      if (counted) self->ShowCounters();
    }
  } tally{this};
  tally.Flush();

  while (pos != npos && !state_.StopRequested) {
    // Whole word looks at the line as it reads now: right before the
    // occurrence may stand the end of an inserted replacement.
    if (whole_word) {
      const WordRule rule = state_.WordCharacters;
      bool word_before;
      if (pos > copied && (rule == WordRule::kAscii || static_cast<unsigned char>(line[pos - 1]) < 0x80)) {
        word_before = WordStartsAt(rule, line, pos - 1);
      } else {
        // The character may begin in the replacement put in before: the
        // last four bytes of the line as it reads now tell.
        char tail[8];
        std::size_t n = std::min<std::size_t>(pos - copied, 4);
        std::size_t from_out = out ? std::min<std::size_t>(out->Text().size(), 4 - n) : 0;
        if (from_out > 0) std::memcpy(tail, out->Text().data() + out->Text().size() - from_out, from_out);
        std::memcpy(tail + from_out, line.data() + pos - n, n);
        word_before = from_out + n > 0 && WordEndsBefore(rule, std::string_view(tail, from_out + n), from_out + n);
      }
      bool word_after = pos + length < line.size() && WordStartsAt(rule, line, pos + length);
      if (word_before || word_after) {
        pos = occurrences.Next(pos + 1);
        continue;
      }
    }
    if (!out) {
      replacement_.assign(pairs_.ReplacementOf(j));
      replacement = replacement_;
      // Room for the line with one replacement; a line that grows more gets
      // room as it goes (and keeps it for the next line).
      out.emplace(out_, line.size() + replacement.size());
    }
    tally.counted = true;

    bool replace = true;
    if (!state_.ConfirmEach) {
      if (tally.pending == tally.headroom) {
        // This one overflows a counter: count it one by one to fail where
        // the counting fails.
        tally.Flush();
        CheckedIncrement(state_.FoundInFile);
        CheckedIncrement(state_.TotalFound);
        CheckedIncrement(state_.ReplacedInFile);
        CheckedIncrement(state_.TotalReplaced);
        tally.Flush();
      } else {
        ++tally.pending;
      }
    } else {
      // Nothing is pending here: confirmation is never switched on within a line.
      CheckedIncrement(state_.FoundInFile);
      CheckedIncrement(state_.TotalFound);
      before_.assign(out->Text());
      before_.append(line.substr(copied));
      candidate_.assign(out->Text());
      candidate_.append(line.substr(copied, pos - copied));
      candidate_.append(replacement);
      candidate_.append(line.substr(pos + length));
      ShowCounters();
      confirmed_ = true;
      ModalResult answer =
          questions_.ConfirmReplacement(path, line_number, before_, candidate_);
      whole_word = inputs_.WholeWordChecked();
      replace = TakeConfirmAnswer(state_, answer);
      if (replace) {
        CheckedIncrement(state_.ReplacedInFile);
        CheckedIncrement(state_.TotalReplaced);
      }
      tally.Flush();
    }
    if (replace) {
      out->Append(line.substr(copied, pos - copied), line.size() - pos);
      out->Append(replacement, line.size() - pos);
      copied = pos + length;
      replaced_any = true;
    }
    pos = occurrences.Next(pos + length);
  }

  if (!replaced_any) return false;
  out->Append(line.substr(copied), 0);
  out->Finish();
  work_.swap(out_);
  return true;
}

bool TakeConfirmAnswer(RunState& state, ModalResult answer) {
  switch (answer) {
    case mrNo:
      return false;
    case mrAbort:
      state.StopRequested = true;
      return false;
    case mrAll:
      state.ConfirmEach = false;
      return true;
    default:
      return true;
  }
}

}  // namespace kav
