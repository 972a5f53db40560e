#include "engine/text/pair_matcher.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/errors.h"
#include "engine/text/case_fold.h"

namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// How much of a streamed line a question shows on each side of the
// occurrence.
constexpr std::size_t kShownAround = 120;
constexpr std::string_view kCut = "\xE2\x80\xA6";  // "…"

[[noreturn]] void Overflow() { throw EIntOverflow(); }

void Increment(std::int32_t* counter) {
  std::int32_t next;
  if (__builtin_add_overflow(*counter, 1, &next)) Overflow();
  *counter = next;
}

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

// The last `n` bytes (or fewer, when there are not as many) of the three
// pieces read one after the other.
std::string_view LastBytes(std::string_view a, std::string_view b, std::string_view c, std::size_t n,
                           std::string* room) {
  room->clear();
  for (std::string_view piece : {c, b, a}) {
    if (room->size() >= n) break;
    const std::size_t take = std::min(n - room->size(), piece.size());
    room->insert(0, piece.substr(piece.size() - take));
  }
  return *room;
}

}  // namespace

std::string FoldCase(std::string_view text, bool case_sensitive) {
  if (!case_sensitive && FoldsByUnicode(text)) return FoldText(text);
  std::string folded(text);
  if (!case_sensitive) {
    for (char& c : folded) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  }
  return folded;
}

bool IsWholeWord(std::string_view text, std::size_t position, std::size_t length, WordRule rule) {
  if (position > 1 && WordEndsBefore(rule, text, position - 1)) return false;
  if (position + length - 1 < text.size() && WordStartsAt(rule, text, position + length - 1)) return false;
  return true;
}

// Without a question nothing can look at the counters until a pair is done
// with the line (or piece), so the occurrences are counted here and added up
// once; `headroom` is how many can be added before a counter would overflow.
struct PairMatcher::Tally {
  const MatchCounters& c;
  const MatchHooks& hooks;
  std::int32_t pending = 0;
  bool counted = false;
  std::int32_t headroom = 0;
  Tally(const MatchCounters& c, const MatchHooks& hooks) : c(c), hooks(hooks) { Flush(); }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  void Flush() {
    *c.found_in_file += pending;
    *c.total_found += pending;
    *c.replaced_in_file += pending;
    *c.total_replaced += pending;
    pending = 0;
    headroom = INT32_MAX - std::max({*c.found_in_file, *c.total_found, *c.replaced_in_file, *c.total_replaced});
  }
  ~Tally() {
    Flush();
    if (counted && hooks.counted) hooks.counted();
  }
};

// One pair of a streamed line. `in` holds the input not decided yet: what
// the earlier stage handed over, from where this pair's search goes on.
struct PairMatcher::Stage {
  std::size_t pair = 0;
  std::size_t slice = 0;
  std::string in;
  // The last bytes this stage handed on: the text as it reads now, right
  // before what `in` holds.
  std::string shown;
};

PairMatcher::PairMatcher(std::size_t slice_bytes) : slice_bytes_(slice_bytes) {}

// Builds the new line in a string through a raw position, so that each piece
// costs one copy and no bookkeeping of the string's own. The string is sized
// ahead; its size is trimmed to what was written at the end.
class PairMatcher::Builder {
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

PairMatcher::~PairMatcher() = default;

void PairMatcher::SetPairs(const std::vector<std::pair<std::string, std::string>>& pairs, bool case_sensitive) {
  finders_.clear();
  folded_.clear();
  replacements_.clear();
  keeps_text_ = false;
  for (const auto& [search, replacement] : pairs) {
    folded_.push_back(FoldCase(search, case_sensitive));
    replacements_.push_back(replacement);
    const std::string folded_replacement = FoldCase(replacement, case_sensitive);
    if (case_sensitive ? folded_replacement == folded_.back() : FoldsAlike(folded_replacement, folded_.back())) {
      keeps_text_ = true;
    }
  }
  // The finders point into folded_, which no longer moves.
  for (const std::string& search : folded_) finders_.emplace_back(search, case_sensitive);
  case_sensitive_ = case_sensitive;
}

bool PairMatcher::Alone(std::string_view earlier, std::string_view made, std::string_view in, std::size_t copied,
                        std::size_t pos, std::size_t length) {
  if (pos > copied && (rule_ == WordRule::kAscii || static_cast<unsigned char>(in[pos - 1]) < 0x80)) {
    if (WordStartsAt(rule_, in, pos - 1)) return false;
  } else {
    // The character may begin in a replacement put in before: the last four
    // bytes of the text as it reads now tell.
    const std::string_view before = LastBytes(earlier, made, in.substr(copied, pos - copied), 4, &before_);
    if (!before.empty() && WordEndsBefore(rule_, before, before.size())) return false;
  }
  return pos + length >= in.size() || !WordStartsAt(rule_, in.substr(pos + length, 4), 0);
}

bool PairMatcher::Take(Tally& tally, const MatchCounters& c, const MatchHooks& hooks, const Confirmation& shown) {
  tally.counted = true;
  if (hooks.confirm_each == nullptr || !*hooks.confirm_each) {
    if (tally.pending == tally.headroom) {
      // This one overflows a counter: count it one by one to fail where
      // the counting fails.
      tally.Flush();
      Increment(c.found_in_file);
      Increment(c.total_found);
      Increment(c.replaced_in_file);
      Increment(c.total_replaced);
      tally.Flush();
    } else {
      ++tally.pending;
    }
    return true;
  }
  // Nothing is pending here: questions are never switched on within a line.
  Increment(c.found_in_file);
  Increment(c.total_found);
  if (hooks.counted) hooks.counted();
  const bool replace = hooks.confirm(shown);
  if (replace) {
    Increment(c.replaced_in_file);
    Increment(c.total_replaced);
  }
  tally.Flush();
  return replace;
}

RewrittenLine PairMatcher::RewriteLine(std::string_view source_line, const MatchCounters& counters,
                                       const MatchHooks& hooks) {
  bool line_changed = false;
  for (std::size_t j = 0; j < finders_.size(); ++j) {
    std::string_view line = line_changed ? std::string_view(work_) : source_line;
    std::size_t first = finders_[j].Find(line, 0);
    if (first == npos) continue;
    bool asked = false;
    if (ApplyPair(line, j, first, counters, hooks, &asked)) line_changed = true;
    if (hooks.stop != nullptr && *hooks.stop) break;
    // A question may have let the user change the pairs or the options.
    if (asked && hooks.refresh) hooks.refresh();
  }
  if (!line_changed) return {source_line, false};
  return {work_, true};
}

// Applies pair j to `line`. The new line is built in out_ as it goes:
// everything before `copied` is already there, the rest of `line` is still
// as it was, so each byte is copied once however many occurrences there
// are. Returns whether a replacement was made; the result is then in work_.
bool PairMatcher::ApplyPair(std::string_view line, std::size_t j, std::size_t pos, const MatchCounters& counters,
                            const MatchHooks& hooks, bool* asked) {
  const Finder& finder = finders_[j];
  const std::size_t fixed_length = finder.FixedLength();
  const std::string_view replacement = replacements_[j];
  Occurrences occurrences(finder, line);
  bool replaced_any = false;
  std::size_t copied = 0;
  std::optional<Builder> out;
  Tally tally(counters, hooks);
  if (hooks.pair_found) hooks.pair_found();

  while (pos != npos && !(hooks.stop != nullptr && *hooks.stop)) {
    const std::size_t length = fixed_length != 0 ? fixed_length : finder.LengthAt(line, pos);
    // Whole word looks at the line as it reads now: right before the
    // occurrence may stand the end of an inserted replacement.
    if (whole_word_ && !Alone({}, out ? out->Text() : std::string_view(), line, copied, pos, length)) {
      pos = occurrences.Next(pos + 1);
      continue;
    }
    // Room for the line with one replacement; a line that grows more gets
    // room as it goes (and keeps it for the next line).
    if (!out) out.emplace(out_, line.size() + replacement.size());
    Confirmation shown;
    if (hooks.confirm_each != nullptr && *hooks.confirm_each) {
      *asked = true;
      before_.assign(out->Text());
      before_.append(line.substr(copied));
      candidate_.assign(out->Text());
      candidate_.append(line.substr(copied, pos - copied));
      candidate_.append(replacement);
      candidate_.append(line.substr(pos + length));
      shown = {before_, candidate_, false};
    }
    if (Take(tally, counters, hooks, shown)) {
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

void PairMatcher::Start(const MatchCounters& counters, const MatchHooks& hooks, Sink sink) {
  stream_counters_ = counters;
  stream_hooks_ = &hooks;
  sink_ = std::move(sink);
  stream_replaced_ = false;
  sunk_.clear();
  live_stages_ = 0;
  for (std::size_t j = 0; j < folded_.size(); ++j) {
    if (folded_[j].empty()) continue;  // never found
    if (stages_.size() == live_stages_) stages_.emplace_back();
    Stage& stage = stages_[live_stages_++];
    stage.pair = j;
    stage.in.clear();
    stage.shown.clear();
    // Enough for an occurrence and what is looked at beyond it; fewer bytes
    // when one occurrence makes many.
    const std::size_t length = finders_[j].MaxLength();
    const std::size_t grows = std::max<std::size_t>(1, replacements_[j].size() / folded_[j].size());
    stage.slice = std::max(slice_bytes_ / grows, length + kShownAround + 64);
  }
}

void PairMatcher::Push(std::string_view piece) {
  assert(stream_hooks_ != nullptr);  // between Start and End
  if (live_stages_ == 0) {
    if (!piece.empty()) sink_(piece);
    return;
  }
  stages_[0].in.append(piece);
  Run(0, false);
}

void PairMatcher::End() {
  assert(stream_hooks_ != nullptr);
  if (live_stages_ > 0) Run(0, true);
  stream_hooks_ = nullptr;
}

// Decides what stage k can of its input and hands it on, slice by slice;
// at the line's end (`final`) all of it.
void PairMatcher::Run(std::size_t k, bool final) {
  if (k == live_stages_) {
    if (!sunk_.empty()) sink_(sunk_);
    sunk_.clear();
    return;
  }
  for (;;) {
    Stage& stage = stages_[k];
    const std::size_t held = stage.in.size();
    const std::size_t limit = std::min(held, stage.slice);
    const bool last = final && limit == held;
    Slice(k, limit, last);
    if (last) break;
    Run(k + 1, false);
    if (limit == held) return;  // the rest waits for more input
  }
  Run(k + 1, true);
}

// Stage k decides the first `limit` bytes of its input (all of them when
// `last`): the occurrences whose fate is known go to the next stage's input
// with what stands between them, and the bytes still open stay.
void PairMatcher::Slice(std::size_t k, std::size_t limit, bool last) {
  Stage& stage = stages_[k];
  std::string& next = k + 1 < live_stages_ ? stages_[k + 1].in : sunk_;
  const std::size_t start = next.size();  // where this slice's output begins
  const MatchHooks& hooks = *stream_hooks_;
  const std::size_t j = stage.pair;
  // An occurrence takes at most `longest` bytes of the input.
  const std::size_t longest = finders_[j].MaxLength();
  const std::string_view replacement = replacements_[j];
  const std::string_view in(stage.in.data(), limit);
  Occurrences occurrences(finders_[j], in);
  std::size_t copied = 0;
  std::size_t from = 0;  // no occurrence starts in [from, pos) but at pos
  std::size_t resume = npos;  // where the undecided bytes begin
  {
    Tally tally(stream_counters_, hooks);
    std::size_t pos = occurrences.Next(0);
    const bool stopped_before = hooks.stop != nullptr && *hooks.stop;
    if (stopped_before) pos = npos;
    while (pos != npos) {
      if (hooks.stop != nullptr && *hooks.stop) {
        pos = npos;
        from = limit;
        break;
      }
      const std::size_t length = finders_[j].LengthAt(in, pos);
      const bool asking = hooks.confirm_each != nullptr && *hooks.confirm_each;
      // What must be in hand beyond the occurrence to decide it.
      const std::size_t beyond = (asking ? kShownAround : 0) + (whole_word_ ? 4 : 0);
      if (!last && limit - pos < length + beyond) {
        resume = pos;
        break;
      }
      if (whole_word_ && !Alone(stage.shown, std::string_view(next).substr(start), in, copied, pos, length)) {
        from = pos + 1;
        pos = occurrences.Next(from);
        continue;
      }
      Confirmation shown;
      if (asking) {
        const std::string_view head = LastBytes(stage.shown, std::string_view(next).substr(start),
                                                in.substr(copied, pos - copied), kShownAround + 1, &before_);
        const std::string_view tail = in.substr(pos + length, kShownAround + 1);
        const bool cut_head = head.size() > kShownAround;
        const bool cut_tail = tail.size() > kShownAround;
        std::string around(cut_head ? kCut : "");
        around.append(cut_head ? head.substr(1) : head);
        candidate_ = around;
        around.append(in.substr(pos, length));
        candidate_.append(replacement);
        for (std::string* text : {&around, &candidate_}) {
          text->append(cut_tail ? tail.substr(0, kShownAround) : tail);
          if (cut_tail) text->append(kCut);
        }
        before_ = std::move(around);
        shown = {before_, candidate_, true};
      }
      if (Take(tally, stream_counters_, hooks, shown)) {
        next.append(in.substr(copied, pos - copied));
        next.append(replacement);
        copied = pos + length;
        stream_replaced_ = true;
      }
      from = pos + length;
      pos = occurrences.Next(from);
    }
    if (resume == npos) {
      // No occurrence starts in [from, limit - longest]; one may yet start
      // beyond, once more input comes.
      resume = last || limit < longest ? (last ? limit : from) : std::max(from, limit - longest + 1);
      resume = std::min(std::max(resume, copied), limit);
    }
  }
  next.append(in.substr(copied, resume - copied));
  // The text as it reads now, right before the bytes left.
  const std::string_view made = std::string_view(next).substr(start);
  LastBytes(stage.shown, made, {}, kShownAround + 1, &candidate_);
  stage.shown = candidate_;
  stage.in.erase(0, resume);
}

}  // namespace kav
