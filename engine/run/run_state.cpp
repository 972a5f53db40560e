/*
 * Paces the status label's blinking and the message pumping by counted ticks.
 */
#include "engine/run/run_state.h"

#include <cassert>

#include "engine/errors.h"
#include "engine/run/run_window.h"

namespace kav {

void ThrowIntOverflow() { throw EIntOverflow(); }

void ProgressTick(RunState& state, RunDisplay& window, std::int32_t ticks) {
  assert(ticks >= 1 && ticks <= TicksBeforePump(state));
  if (__builtin_add_overflow(state.TickCounter, ticks, &state.TickCounter)) ThrowIntOverflow();
  // From 0, 100 ticks pass quietly and the 101st resets; a batch going past it would lose its
  // surplus here.
  if (state.TickCounter > state.TickInterval) {
    state.TickCounter = 0;
    window.SetStatusEnabled(!window.StatusEnabled());
    PumpOneMessage(window);
  }
}

void PumpOneMessage(RunDisplay& window) { window.ProcessOneMessage(); }

}  // namespace kav
