#include "engine/text/occurrence_loop.h"

#include "engine/errors.h"

namespace kav {

void MatchCounters::Overflow() { throw EIntOverflow(); }

bool OccurrenceTally::Ask(const Confirmation& shown) {
  // Nothing is pending here: questions are never switched on within a line.
  counters_.CountFound();
  if (hooks_.counted) hooks_.counted();
  const bool replace = hooks_.confirm(shown);
  if (replace) counters_.CountReplaced();
  Flush();
  return replace;
}

// This one overflows a counter: counted one by one, to fail where the
// counting fails.
void OccurrenceTally::TakeLast() {
  Flush();
  counters_.CountTaken(1);
  Flush();
}

}  // namespace kav
