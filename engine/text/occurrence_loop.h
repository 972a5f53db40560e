// The one loop every pair is applied by, to a held line or to a slice of a
// streamed one, its candidates found by a literal finder or by a pattern:
// each candidate, left to right without overlap, is judged whole word (when
// set), counted found, asked about (when each is asked about), counted
// replaced unless declined, and emitted in place of its text. What differs
// is the text source's own (see OccurrenceSource below).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kav {

// The four counters of a run. Going beyond 2147483647 raises EIntOverflow
// at the very occurrence: each counter is checked as it is counted, in this
// order, so a failing run shows the counts up to the one that overflowed.
class MatchCounters {
 public:
  MatchCounters() = default;
  MatchCounters(std::int32_t* found_in_file, std::int32_t* total_found, std::int32_t* replaced_in_file,
                std::int32_t* total_replaced)
      : found_in_file_(found_in_file),
        total_found_(total_found),
        replaced_in_file_(replaced_in_file),
        total_replaced_(total_replaced) {}

  // One occurrence found; one replaced.
  void CountFound() const {
    Add(found_in_file_, 1);
    Add(total_found_, 1);
  }
  void CountReplaced() const {
    Add(replaced_in_file_, 1);
    Add(total_replaced_, 1);
  }
  // `n` occurrences found and replaced, without a question.
  void CountTaken(std::int32_t n) const {
    Add(found_in_file_, n);
    Add(total_found_, n);
    Add(replaced_in_file_, n);
    Add(total_replaced_, n);
  }
  // How many occurrences can be found and replaced before a counter would
  // overflow.
  std::int32_t Headroom() const {
    return INT32_MAX - std::max({*found_in_file_, *total_found_, *replaced_in_file_, *total_replaced_});
  }

 private:
  [[gnu::always_inline]] static void Add(std::int32_t* counter, std::int32_t n) {
    std::int32_t sum = 0;
    if (__builtin_add_overflow(*counter, n, &sum)) Overflow();
    *counter = sum;
  }
  [[noreturn]] static void Overflow();

  std::int32_t* found_in_file_ = nullptr;
  std::int32_t* total_found_ = nullptr;
  std::int32_t* replaced_in_file_ = nullptr;
  std::int32_t* total_replaced_ = nullptr;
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

// One pair's occurrences in one text, counted. Without a question nothing
// can look at the counters until the pair is done with the text, so the
// occurrences are counted here and added up once (or at Flush); a question
// sees them counted. The counters' own rule stands: the one occurrence that
// would overflow a counter is counted one counter after the other, and
// fails right there.
class OccurrenceTally {
 public:
  OccurrenceTally(const MatchCounters& counters, const MatchHooks& hooks) : counters_(counters), hooks_(hooks) {
    Flush();
  }
  OccurrenceTally(const OccurrenceTally&) = delete;
  OccurrenceTally& operator=(const OccurrenceTally&) = delete;
  ~OccurrenceTally() {
    Flush();
    if (counted_ && hooks_.counted) hooks_.counted();
  }

  // Whether each occurrence is asked about, as it reads now.
  bool Asking() const { return hooks_.confirm_each != nullptr && *hooks_.confirm_each; }

  // Counts one occurrence found, asks about it (showing `shown`) when each
  // is asked about, and counts it replaced unless declined: whether to
  // replace it.
  [[gnu::always_inline]] bool Take(const Confirmation& shown) {
    counted_ = true;
    if (Asking()) return Ask(shown);
    if (pending_ == headroom_) {
      TakeLast();
    } else {
      ++pending_;
    }
    return true;
  }

  // Brings the counters up to date.
  void Flush() {
    if (pending_ != 0) counters_.CountTaken(pending_);
    pending_ = 0;
    headroom_ = counters_.Headroom();
  }

 private:
  bool Ask(const Confirmation& shown);
  void TakeLast();

  const MatchCounters& counters_;
  const MatchHooks& hooks_;
  std::int32_t pending_ = 0;
  std::int32_t headroom_ = 0;  // occurrences that can be added before a counter overflows
  bool counted_ = false;
};

// Where one occurrence stands in the text it was found in: [start, end).
struct Occurrence {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A text source, for TakeOccurrences, holds one pair's text and its new
// text as it is built, and answers:
//   bool Find(std::size_t from, Occurrence*)  the next candidate at or after
//       `from` (never before one found earlier); false when there is none
//   bool Undecided(const Occurrence&, bool asking)  more text must come in
//       before the candidate can be decided: the loop ends, the candidate
//       left for then
//   bool Refused(const Occurrence&, std::size_t* resume)  whole word (when
//       set) refuses it; the search then goes on from *resume
//   Confirmation Shown(const Occurrence&)  what a question about it shows
//   void Replace(const Occurrence&)  emits the text up to it, then its
//       replacement
//   std::size_t After(const Occurrence&)  where the search goes on after
//       one taken (replaced or declined)
//   void Stopped()  the run was stopped: nothing more is taken
template <typename Source>
void TakeOccurrences(Source& source, OccurrenceTally& tally, const MatchHooks& hooks, Occurrence found) {
  for (;;) {
    if (hooks.stop != nullptr && *hooks.stop) {
      source.Stopped();
      return;
    }
    const bool asking = tally.Asking();
    if (source.Undecided(found, asking)) return;
    std::size_t resume = 0;
    if (source.Refused(found, &resume)) {
      if (!source.Find(resume, &found)) return;
      continue;
    }
    Confirmation shown;
    if (asking) shown = source.Shown(found);
    if (tally.Take(shown)) source.Replace(found);
    if (!source.Find(source.After(found), &found)) return;
  }
}

}  // namespace kav
