/*
 * Counts progress ticks; the one that passes TickInterval resets the count, flips the window's
 * status and pumps one message, so an interval of 9 acts every tenth tick.
 */
#include "engine/run_state.h"

#include "engine/errors.h"
#include "engine/run_window.h"

namespace kav {

void ThrowIntOverflow() { throw EIntOverflow(); }

void ProgressTick(RunState& state, RunWindow& window) {
  CheckedIncrement(state.TickCounter);
  if (state.TickCounter > state.TickInterval) {
    state.TickCounter = 0;
    window.SetStatusEnabled(!window.StatusEnabled());
    PumpOneMessage(window);
  }
}

void PumpOneMessage(RunWindow& window) { window.ProcessOneMessage(); }

}  // namespace kav
