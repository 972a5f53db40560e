#include "engine/line_rewriter.h"

#include <algorithm>
#include <cstring>

#include "engine/pair_list.h"
#include "engine/run_state.h"
#include "engine/run_window.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

inline unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

inline bool IsWordChar(unsigned char c) {
  unsigned char lower = c | 0x20;
  return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z');
}

// Finds a search text in a line, comparing ASCII letters without regard to
// case when asked. The text is scanned for its first and last bytes sixteen
// positions at a time; only where both stand is the middle compared.
class Finder {
 public:
  Finder(std::string_view needle, bool case_sensitive)
      : needle_(needle), case_sensitive_(case_sensitive) {
    Prepare(static_cast<unsigned char>(needle.front()), &first_, &first_mask_);
    Prepare(static_cast<unsigned char>(needle.back()), &last_, &last_mask_);
#if defined(__SSE2__)
    first_v_ = _mm_set1_epi8(static_cast<char>(first_));
    first_mask_v_ = _mm_set1_epi8(static_cast<char>(first_mask_));
    last_v_ = _mm_set1_epi8(static_cast<char>(last_));
    last_mask_v_ = _mm_set1_epi8(static_cast<char>(last_mask_));
#endif
  }

  // The first position at or after `from` where the text stands, or npos.
  std::size_t Find(std::string_view hay, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (from > hay.size() || hay.size() - from < n) return npos;
    const std::size_t end = hay.size() - n + 1;  // one past the last start
    const unsigned char* h = reinterpret_cast<const unsigned char*>(hay.data());
    std::size_t i = from;
#if defined(__SSE2__)
    if (end - i >= 16) {
      const __m128i first = first_v_, first_mask = first_mask_v_;
      const __m128i last = last_v_, last_mask = last_mask_v_;
      auto block = [&](std::size_t at) -> unsigned {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + n - 1));
        __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_mask), first),
                                   _mm_cmpeq_epi8(_mm_or_si128(b, last_mask), last));
        return static_cast<unsigned>(_mm_movemask_epi8(eq));
      };
      for (; i + 16 <= end; i += 16) {
        for (unsigned m = block(i); m != 0; m &= m - 1) {
          std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(m));
          if (MiddleMatches(h + at)) return at;
        }
      }
      if (i < end) {
        // One last block that ends at the last start; positions already seen
        // are masked off.
        std::size_t at0 = end - 16;
        unsigned m = block(at0) & (~0u << (i - at0));
        for (; m != 0; m &= m - 1) {
          std::size_t at = at0 + static_cast<std::size_t>(__builtin_ctz(m));
          if (MiddleMatches(h + at)) return at;
        }
      }
      return npos;
    }
#endif
    for (; i < end; ++i) {
      if ((h[i] | first_mask_) == first_ && (h[i + n - 1] | last_mask_) == last_ &&
          MiddleMatches(h + i)) {
        return i;
      }
    }
    return npos;
  }

 private:
  // A letter is compared with bit 0x20 forced on (the only other byte that
  // gives the same value is the letter's other case).
  void Prepare(unsigned char c, unsigned char* value, unsigned char* mask) const {
    bool letter = !case_sensitive_ && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    *mask = letter ? 0x20 : 0;
    *value = c | *mask;
  }

  bool MiddleMatches(const unsigned char* at) const {
    const std::size_t n = needle_.size();
    if (n <= 2) return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(needle_.data());
    if (case_sensitive_) return std::memcmp(at + 1, p + 1, n - 2) == 0;
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (Upper(at[k]) != p[k]) return false;
    }
    return true;
  }

  std::string_view needle_;  // folded when not case sensitive
  bool case_sensitive_;
  unsigned char first_, first_mask_, last_, last_mask_;
#if defined(__SSE2__)
  __m128i first_v_, first_mask_v_, last_v_, last_mask_v_;
#endif
};

}  // namespace

std::string LineRewriter::FoldCase(std::string_view text, bool case_sensitive) {
  std::string folded(text);
  if (!case_sensitive) {
    for (char& c : folded) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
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

bool LineRewriter::RewriteLine(std::string_view source_line, std::int32_t line_number,
                               std::string_view path) {
  bool line_changed = false;
  for (std::int32_t j = 0; j < pairs_.PairCount(); ++j) {
    const bool case_sensitive = window_.CaseSensitiveChecked();
    const std::string& search = pairs_.SearchTextOf(j);
    if (search.empty()) continue;
    // Copied: the pair list may change while a confirmation is shown.
    state_.FoldedSearch.assign(search);
    if (!case_sensitive) {
      for (char& c : state_.FoldedSearch) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
    }
    std::string_view line = line_changed ? std::string_view(state_.WorkLine) : source_line;
    if (ApplyPair(line, j, case_sensitive, line_number, path)) line_changed = true;
    if (state_.StopRequested) break;
  }
  return line_changed;
}

// Applies the current pair (FoldedSearch) to `line`. The new line is built in
// out_ as it goes: everything before `copied` is already there, the rest of
// `line` is still as it was, so each byte is copied once however many
// occurrences there are. Returns whether a replacement was made; the result
// is then in WorkLine.
bool LineRewriter::ApplyPair(std::string_view line, std::int32_t j, bool case_sensitive,
                             std::int32_t line_number, std::string_view path) {
  const std::string_view search = state_.FoldedSearch;
  const std::size_t length = search.size();
  const Finder finder(search, case_sensitive);
  std::size_t pos = finder.Find(line, 0);
  if (pos == npos) return false;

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
