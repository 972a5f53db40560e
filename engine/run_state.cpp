#include "engine/run_state.h"

#include <limits>

#include "engine/errors.h"
#include "engine/run_window.h"

namespace kav {

void CheckedIncrement(std::int32_t& counter) {
  if (counter == std::numeric_limits<std::int32_t>::max()) throw EIntOverflow();
  ++counter;
}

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
