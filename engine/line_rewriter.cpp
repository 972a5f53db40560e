#include "engine/line_rewriter.h"

#include "engine/pair_list.h"
#include "engine/run_state.h"
#include "engine/run_window.h"

namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

inline bool IsWordChar(unsigned char c) {
  unsigned char lower = c | 0x20;
  return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z');
}

}  // namespace

std::string LineRewriter::FoldCase(std::string_view text, bool case_sensitive) {
  std::string folded(text);
  if (!case_sensitive) {
    for (char& c : folded) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  }
  return folded;
}

bool LineRewriter::IsWholeWord(std::string_view text, std::size_t position, std::size_t length) {
  if (position > 1 && IsWordChar(static_cast<unsigned char>(text[position - 2]))) return false;
  if (position + length - 1 < text.size() &&
      IsWordChar(static_cast<unsigned char>(text[position + length - 1]))) {
    return false;
  }
  return true;
}

// The labels show the counters whenever the window is serviced: before a
// confirmation and when a pair is done with the line.
void LineRewriter::ShowCounters() {
  window_.ShowCounter(RunLabel::LNBFoundInFile, state_.FoundInFile);
  window_.ShowCounter(RunLabel::LTotalFound, state_.TotalFound);
  window_.ShowCounter(RunLabel::LNbReplacedInFile, state_.ReplacedInFile);
  window_.ShowCounter(RunLabel::LTotalReplaced, state_.TotalReplaced);
}

LineRewriter::LineRewriter(RunState& state, RunWindow& window, PairList& pairs)
    : state_(state), window_(window), pairs_(pairs) {}

LineRewriter::~LineRewriter() = default;

// The options and the pair list can change only while a message is handled:
// between lines, or while a confirmation is shown. The folded search texts
// and their finders are therefore made anew only when they changed.
void LineRewriter::PreparePairs() {
  const bool case_sensitive = window_.CaseSensitiveChecked();
  const std::uint64_t version = pairs_.Version();
  if (prepared_ && case_sensitive == case_sensitive_ && version == version_) return;
  finders_.clear();
  folded_.clear();
  const std::int32_t count = pairs_.PairCount();
  for (std::int32_t j = 0; j < count; ++j) folded_.push_back(FoldCase(pairs_.SearchTextOf(j), case_sensitive));
  // The finders point into folded_, which no longer moves.
  for (const std::string& search : folded_) finders_.emplace_back(search, case_sensitive);
  case_sensitive_ = case_sensitive;
  version_ = version;
  prepared_ = true;
}

bool LineRewriter::RewriteLine(std::string_view source_line, std::int32_t line_number,
                               std::string_view path) {
  bool line_changed = false;
  PreparePairs();
  for (std::size_t j = 0; j < finders_.size(); ++j) {
    std::string_view line = line_changed ? std::string_view(state_.WorkLine) : source_line;
    std::size_t first = finders_[j].Find(line, 0);
    if (first == npos) continue;
    state_.FoldedSearch.assign(folded_[j]);
    if (ApplyPair(line, static_cast<std::int32_t>(j), finders_[j], first, line_number, path)) {
      line_changed = true;
    }
    if (state_.StopRequested) break;
    // A confirmation may have let the user change the pairs or the options.
    if (confirmed_) {
      confirmed_ = false;
      PreparePairs();
    }
  }
  return line_changed;
}

// Applies the current pair (FoldedSearch) to `line`. The new line is built in
// out_ as it goes: everything before `copied` is already there, the rest of
// `line` is still as it was, so each byte is copied once however many
// occurrences there are. Returns whether a replacement was made; the result
// is then in WorkLine.
bool LineRewriter::ApplyPair(std::string_view line, std::int32_t j, const Finder& finder,
                             std::size_t pos, std::int32_t line_number, std::string_view path) {
  const std::size_t length = folded_[j].size();

  bool replaced_any = false;
  bool have_replacement = false;
  std::size_t copied = 0;
  out_.clear();
  bool whole_word = window_.WholeWordChecked();
  struct ShowAtEnd {
    LineRewriter* self;
    bool counted = false;
    ~ShowAtEnd() {
      if (counted) self->ShowCounters();
    }
  } show_at_end{this};

  while (pos != npos && !state_.StopRequested) {
    // Whole word looks at the line as it reads now: right before the
    // occurrence may stand the end of an inserted replacement.
    if (whole_word) {
      int before = -1;
      if (pos > copied) {
        before = static_cast<unsigned char>(line[pos - 1]);
      } else if (!out_.empty()) {
        before = static_cast<unsigned char>(out_.back());
      }
      int after = pos + length < line.size() ? static_cast<unsigned char>(line[pos + length]) : -1;
      if ((before >= 0 && IsWordChar(static_cast<unsigned char>(before))) ||
          (after >= 0 && IsWordChar(static_cast<unsigned char>(after)))) {
        pos = finder.Find(line, pos + 1);
        continue;
      }
    }
    if (!have_replacement) {
      state_.ReplaceText.assign(pairs_.ReplacementOf(j));
      out_.reserve(line.size() + state_.ReplaceText.size());
      have_replacement = true;
    }
    show_at_end.counted = true;
    CheckedIncrement(state_.FoundInFile);
    CheckedIncrement(state_.TotalFound);

    bool replace = true;
    if (state_.ConfirmEach) {
      before_.assign(out_);
      before_.append(line.substr(copied));
      state_.CandidateLine.assign(out_);
      state_.CandidateLine.append(line.substr(copied, pos - copied));
      state_.CandidateLine.append(state_.ReplaceText);
      state_.CandidateLine.append(line.substr(pos + length));
      ShowCounters();
      confirmed_ = true;
      ModalResult answer =
          window_.ConfirmReplacement(path, line_number, before_, state_.CandidateLine);
      whole_word = window_.WholeWordChecked();
      if (answer == mrNo) {
        replace = false;
      } else if (answer == mrAbort) {
        replace = false;
        state_.StopRequested = true;
      }
    }
    if (replace) {
      CheckedIncrement(state_.ReplacedInFile);
      CheckedIncrement(state_.TotalReplaced);
      out_.append(line.substr(copied, pos - copied));
      out_.append(state_.ReplaceText);
      copied = pos + length;
      replaced_any = true;
    }
    pos = finder.Find(line, pos + length);
  }

  if (!replaced_any) return false;
  out_.append(line.substr(copied));
  state_.WorkLine.swap(out_);
  return true;
}

}  // namespace kav
