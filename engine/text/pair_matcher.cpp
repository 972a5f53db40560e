#include "engine/text/pair_matcher.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <type_traits>


namespace kav {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// How much of a streamed line a question shows on each side of the
// occurrence.
constexpr std::size_t kShownAround = 120;
constexpr std::string_view kCut = "\xE2\x80\xA6";  // "…"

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

void PairMatcher::SetPlan(std::shared_ptr<const MatchPlan> plan) {
  plan_ = std::move(plan);
  whole_word_ = plan_->WholeWord();
  rule_ = plan_->Rule();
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

RewrittenLine PairMatcher::RewriteLine(std::string_view source_line, const MatchCounters& counters,
                                       const MatchHooks& hooks) {
  bool line_changed = false;
  // After a question the plan may be new (refresh), from the next pair on.
  for (std::size_t j = 0; j < plan_->PairCount(); ++j) {
    std::string_view line = line_changed ? std::string_view(work_) : source_line;
    std::size_t first = plan_->FinderOf(j).Find(line, 0);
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

// Pair j over a line held whole. The new line is built in out_ as it goes:
// everything before `copied` is already there, the rest of `line` is still
// as it was, so each byte is copied once however many occurrences there
// are.
class PairMatcher::HeldLine {
 public:
  HeldLine(PairMatcher& m, std::string_view line, std::size_t j, bool* asked)
      : m_(m),
        line_(line),
        length_(m.plan_->FoldedSearches()[j].size()),
        replacement_(m.plan_->Replacement(j)),
        occurrences_(m.plan_->FinderOf(j), line),
        asked_(asked) {}

  [[gnu::always_inline]] bool Find(std::size_t from, Occurrence* found) {
    const std::size_t pos = occurrences_.Next(from);
    if (pos == npos) return false;
    *found = {pos, pos + length_};
    return true;
  }
  bool Undecided(const Occurrence&, bool) const { return false; }
  // Whole word looks at the line as it reads now: right before the
  // occurrence may stand the end of an inserted replacement.
  [[gnu::always_inline]] bool Refused(const Occurrence& found, std::size_t* resume) {
    if (!m_.whole_word_ || m_.Alone({}, out_ ? out_->Text() : std::string_view(), line_, copied_, found.start, length_)) {
      return false;
    }
    *resume = found.start + 1;
    return true;
  }
  Confirmation Shown(const Occurrence& found) {
    *asked_ = true;
    Out();
    m_.before_.assign(out_->Text());
    m_.before_.append(line_.substr(copied_));
    m_.candidate_.assign(out_->Text());
    m_.candidate_.append(line_.substr(copied_, found.start - copied_));
    m_.candidate_.append(replacement_);
    m_.candidate_.append(line_.substr(found.end));
    return {m_.before_, m_.candidate_, false};
  }
  [[gnu::always_inline]] void Replace(const Occurrence& found) {
    Out();
    out_->Append(line_.substr(copied_, found.start - copied_), line_.size() - found.start);
    out_->Append(replacement_, line_.size() - found.start);
    copied_ = found.end;
    replaced_any_ = true;
  }
  std::size_t After(const Occurrence& found) const { return found.end; }
  void Stopped() {}

  // Whether a replacement was made; the new line is then in work_.
  bool Finish() {
    if (!replaced_any_) return false;
    out_->Append(line_.substr(copied_), 0);
    out_->Finish();
    m_.work_.swap(m_.out_);
    return true;
  }

 private:
  // Room for the line with one replacement; a line that grows more gets
  // room as it goes (and keeps it for the next line).
  [[gnu::always_inline]] void Out() {
    if (!out_) out_.emplace(m_.out_, line_.size() + replacement_.size());
  }

  PairMatcher& m_;
  const std::string_view line_;
  const std::size_t length_;
  const std::string_view replacement_;
  Occurrences occurrences_;
  bool* asked_;
  std::size_t copied_ = 0;
  std::optional<Builder> out_;
  bool replaced_any_ = false;
};

// Applies pair j to `line`, whose first occurrence is at `pos`. Returns
// whether a replacement was made; the result is then in work_.
bool PairMatcher::ApplyPair(std::string_view line, std::size_t j, std::size_t pos, const MatchCounters& counters,
                            const MatchHooks& hooks, bool* asked) {
  HeldLine held(*this, line, j, asked);
  {
    OccurrenceTally tally(counters, hooks);
    if (hooks.pair_found) hooks.pair_found();
    TakeOccurrences(held, tally, hooks, {pos, pos + plan_->FoldedSearches()[j].size()});
  }
  return held.Finish();
}

void PairMatcher::Start(const MatchCounters& counters, const MatchHooks& hooks, Sink sink) {
  stream_counters_ = counters;
  stream_hooks_ = &hooks;
  sink_ = std::move(sink);
  stream_replaced_ = false;
  sunk_.clear();
  live_stages_ = 0;
  const std::vector<std::string>& folded = plan_->FoldedSearches();
  for (std::size_t j = 0; j < folded.size(); ++j) {
    if (folded[j].empty()) continue;  // never found
    if (stages_.size() == live_stages_) stages_.emplace_back();
    Stage& stage = stages_[live_stages_++];
    stage.pair = j;
    stage.in.clear();
    stage.shown.clear();
    // Enough for an occurrence and what is looked at beyond it; fewer bytes
    // when one occurrence makes many.
    const std::size_t length = folded[j].size();
    const std::size_t grows = std::max<std::size_t>(1, plan_->Replacement(j).size() / length);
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

// Pair j over the first `limit` bytes of stage k's input (all of them when
// `last`): the occurrences whose fate is known go to the next stage's input
// (`next`, from `start` on) with what stands between them.
class PairMatcher::StreamSlice {
 public:
  StreamSlice(PairMatcher& m, Stage& stage, std::string& next, std::size_t limit, bool last)
      : m_(m),
        stage_(stage),
        next_(next),
        start_(next.size()),
        in_(stage.in.data(), limit),
        length_(m.plan_->FoldedSearches()[stage.pair].size()),
        replacement_(m.plan_->Replacement(stage.pair)),
        occurrences_(m.plan_->FinderOf(stage.pair), in_),
        last_(last) {}

  bool Find(std::size_t from, Occurrence* found) {
    from_ = from;
    const std::size_t pos = occurrences_.Next(from);
    if (pos == npos) return false;
    *found = {pos, pos + length_};
    return true;
  }
  bool Undecided(const Occurrence& found, bool asking) {
    // What must be in hand beyond the occurrence to decide it.
    const std::size_t beyond = (asking ? kShownAround : 0) + (m_.whole_word_ ? 4 : 0);
    if (last_ || in_.size() - found.start >= length_ + beyond) return false;
    resume_ = found.start;
    return true;
  }
  bool Refused(const Occurrence& found, std::size_t* resume) {
    if (!m_.whole_word_ || m_.Alone(stage_.shown, Made(), in_, copied_, found.start, length_)) return false;
    *resume = found.start + 1;
    return true;
  }
  Confirmation Shown(const Occurrence& found) {
    const std::string_view head = LastBytes(stage_.shown, Made(), in_.substr(copied_, found.start - copied_),
                                            kShownAround + 1, &m_.before_);
    const std::string_view tail = in_.substr(found.end, kShownAround + 1);
    const bool cut_head = head.size() > kShownAround;
    const bool cut_tail = tail.size() > kShownAround;
    std::string around(cut_head ? kCut : "");
    around.append(cut_head ? head.substr(1) : head);
    m_.candidate_ = around;
    around.append(in_.substr(found.start, length_));
    m_.candidate_.append(replacement_);
    for (std::string* text : {&around, &m_.candidate_}) {
      text->append(cut_tail ? tail.substr(0, kShownAround) : tail);
      if (cut_tail) text->append(kCut);
    }
    m_.before_ = std::move(around);
    return {m_.before_, m_.candidate_, true};
  }
  void Replace(const Occurrence& found) {
    next_.append(in_.substr(copied_, found.start - copied_));
    next_.append(replacement_);
    copied_ = found.end;
    m_.stream_replaced_ = true;
  }
  std::size_t After(const Occurrence& found) const { return found.end; }
  void Stopped() { from_ = in_.size(); }

  // Hands on what is decided and keeps the bytes still open in the stage.
  void Finish() {
    const std::size_t limit = in_.size();
    if (resume_ == npos) {
      // No occurrence starts in [from_, limit - length]; one may yet start
      // beyond, once more input comes.
      resume_ = last_ || limit < length_ ? (last_ ? limit : from_) : std::max(from_, limit - length_ + 1);
      resume_ = std::min(std::max(resume_, copied_), limit);
    }
    next_.append(in_.substr(copied_, resume_ - copied_));
    // The text as it reads now, right before the bytes left.
    LastBytes(stage_.shown, Made(), {}, kShownAround + 1, &m_.candidate_);
    stage_.shown = m_.candidate_;
    stage_.in.erase(0, resume_);
  }

 private:
  // The new text this slice handed on so far.
  std::string_view Made() const { return std::string_view(next_).substr(start_); }

  PairMatcher& m_;
  Stage& stage_;
  std::string& next_;
  const std::size_t start_;  // where this slice's output begins in next_
  const std::string_view in_;
  const std::size_t length_;
  const std::string_view replacement_;
  Occurrences occurrences_;
  const bool last_;
  std::size_t copied_ = 0;
  std::size_t from_ = 0;       // no occurrence starts in [from_, the one in hand)
  std::size_t resume_ = npos;  // where the undecided bytes begin
};

// Stage k decides the first `limit` bytes of its input (all of them when
// `last`), and the bytes still open stay.
void PairMatcher::Slice(std::size_t k, std::size_t limit, bool last) {
  Stage& stage = stages_[k];
  std::string& next = k + 1 < live_stages_ ? stages_[k + 1].in : sunk_;
  const MatchHooks& hooks = *stream_hooks_;
  StreamSlice slice(*this, stage, next, limit, last);
  {
    OccurrenceTally tally(stream_counters_, hooks);
    const bool stopped_before = hooks.stop != nullptr && *hooks.stop;
    Occurrence found;
    if (!stopped_before && slice.Find(0, &found)) TakeOccurrences(slice, tally, hooks, found);
  }
  slice.Finish();
}

}  // namespace kav
