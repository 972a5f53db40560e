#include "engine/run/line_rewriter.h"

#include <utility>

#include "engine/run/pair_list.h"
#include "engine/run/pattern_rewriter.h"
#include "engine/run/run_state.h"
#include "engine/run/run_window.h"

namespace kav {

// The labels show the counters whenever the window is serviced: before a
// confirmation and when a pair is done with the line.
void LineRewriter::ShowCounters() {
  display_.ShowCounter(RunLabel::LNBFoundInFile, state_.FoundInFile);
  display_.ShowCounter(RunLabel::LTotalFound, state_.TotalFound);
  display_.ShowCounter(RunLabel::LNbReplacedInFile, state_.ReplacedInFile);
  display_.ShowCounter(RunLabel::LTotalReplaced, state_.TotalReplaced);
}

MatchCounters LineRewriter::Counters() {
  return {&state_.FoundInFile, &state_.TotalFound, &state_.ReplacedInFile, &state_.TotalReplaced};
}

void LineRewriter::CountFound(std::int32_t n) {
  if (n == 0) return;
  Counters().CountTaken(n);
  ShowCounters();
}

LineRewriter::LineRewriter(RunState& state, RunWindow& window, PairList& pairs)
    : LineRewriter(state, window, window, window, pairs) {}

LineRewriter::LineRewriter(RunState& state, RunInputs& inputs, RunDisplay& display,
                           RunQuestions& questions, PairList& pairs)
    : state_(state), inputs_(inputs), display_(display), questions_(questions), pairs_(pairs) {}

LineRewriter::~LineRewriter() = default;

// The options and the pair list can change only while a message is handled:
// between lines, or while a confirmation is shown. The plan, with its folded
// search texts, finders and filter, is therefore made anew only when one of
// them changed.
const std::shared_ptr<const MatchPlan>& LineRewriter::Plan() {
  const MatchOptions options{inputs_.CaseSensitiveChecked(), inputs_.WholeWordChecked(), state_.WordCharacters,
                             state_.Patterns};
  const std::uint64_t version = pairs_.Version();
  if (plan_ && version == version_ && options == plan_->Options()) return plan_;
  MatchPlan::Pairs texts;
  const std::int32_t count = pairs_.PairCount();
  for (std::int32_t j = 0; j < count; ++j) texts.emplace_back(pairs_.SearchTextOf(j), pairs_.ReplacementOf(j));
  plan_ = MatchPlan::Make(std::move(texts), options);
  version_ = version;
  matcher_.SetPlan(plan_);
  return plan_;
}

void LineRewriter::SetHooks(std::int32_t line_number, std::string_view path) {
  line_number_ = line_number;
  path_ = path;
  if (hooks_.stop != nullptr) return;
  hooks_.stop = &state_.StopRequested;
  hooks_.confirm_each = &state_.ConfirmEach;
  hooks_.counted = [this] { ShowCounters(); };
  hooks_.pair_found = [this] { matcher_.SetWholeWord(inputs_.WholeWordChecked(), state_.WordCharacters); };
  hooks_.confirm = [this](const Confirmation& shown) {
    ModalResult answer = questions_.ConfirmReplacement(path_, line_number_, shown.before, shown.after);
    matcher_.SetWholeWord(inputs_.WholeWordChecked(), state_.WordCharacters);
    return TakeConfirmAnswer(state_, answer);
  };
  // The options and the pair list can change only while a message is
  // handled: between lines, or while a question is shown. The matcher is
  // therefore made anew only when they changed.
  hooks_.refresh = [this] { Plan(); };
}

bool LineRewriter::TakesWholeLines() const { return state_.Patterns != nullptr; }

RewrittenLine LineRewriter::RewriteLine(std::string_view source_line, std::int32_t line_number,
                                        std::string_view path) {
  const MatchPlan& plan = *Plan();
  if (plan.Patterns()) {
    if (!patterns_) patterns_ = std::make_unique<PatternRewriter>(state_, inputs_, display_, questions_);
    return patterns_->RewriteLine(plan, source_line, line_number, path);
  }
  SetHooks(line_number, path);
  return matcher_.RewriteLine(source_line, Counters(), hooks_);
}

void LineRewriter::StartLine(std::int32_t line_number, std::string_view path, PairMatcher::Sink sink) {
  Plan();
  SetHooks(line_number, path);
  matcher_.SetWholeWord(inputs_.WholeWordChecked(), state_.WordCharacters);
  matcher_.Start(Counters(), hooks_, std::move(sink));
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
