/*
 * Counts the occurrences in a line by running it through a LineRewriter and discarding the new
 * text. CountingFor returns a factory; each call of it builds a QuickLineCounter backed by a new
 * PairLineCounter, whose run state, inputs and pair list are its own, so no two of them add to the
 * same counters.
 */
#include "engine/run/line_counter.h"

#include <memory>
#include <utility>

#include "engine/run/line_rewriter.h"
#include "engine/run/pair_list.h"
#include "engine/run/quick_line_counter.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"

namespace kav {
namespace {

// The pairs and options counted for, fixed when the counter is made.
struct FixedInputs final : RunInputs {
  FixedInputs(std::string text, bool case_sensitive, bool whole_word)
      : pair_text(std::move(text)), case_sensitive(case_sensitive), whole_word(whole_word) {}
  const std::string& PairText() override { return pair_text; }
  // A constant version lets PairList split the text once and the rewriter keep its plan from line
  // to line.
  std::uint64_t PairTextVersion() override { return 1; }
  bool CaseSensitiveChecked() override { return case_sensitive; }
  bool WholeWordChecked() override { return whole_word; }
  std::string pair_text;
  bool case_sensitive;
  bool whole_word;
};

// A line rewriter on a run state of its own, showing nothing and never
// asking (nothing is confirmed).
class PairLineCounter final : public LineCounter {
 public:
  PairLineCounter(std::string pair_text, bool case_sensitive, bool whole_word, WordRule word_rule)
      : inputs_(std::move(pair_text), case_sensitive, whole_word),
        pairs_(inputs_),
        lines_(state_, inputs_, display_, questions_, pairs_) {
    state_.WordCharacters = word_rule;
  }

  std::uint32_t CountLine(std::string_view line) override {
    // Zeroed for each line, so that FoundInFile afterwards holds this line's count alone and no
    // sum builds up over many lines.
    state_.FoundInFile = state_.TotalFound = state_.ReplacedInFile = state_.TotalReplaced = 0;
    lines_.RewriteLine(line, 0, {});
    return static_cast<std::uint32_t>(state_.FoundInFile);
  }

 private:
  // The order matters: members are constructed as declared, and pairs_ and lines_ take references
  // to those above them.
  RunState state_;
  FixedInputs inputs_;
  RunDisplay display_;
  RunQuestions questions_;
  PairList pairs_;
  LineRewriter lines_;
};

}  // namespace

ReadAhead::Counting CountingFor(std::string pair_text, bool case_sensitive, bool whole_word,
                                WordRule word_rule) {
  return {whole_word, [pair_text = std::move(pair_text), case_sensitive, whole_word, word_rule] {
            // Most lines are counted without the rewriter.
            return std::make_unique<QuickLineCounter>(
                pair_text, case_sensitive, whole_word,
                std::make_unique<PairLineCounter>(pair_text, case_sensitive, whole_word, word_rule));
          }};
}

}  // namespace kav
