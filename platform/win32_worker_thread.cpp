#include "platform/worker_thread.h"

#include <utility>

namespace kav {

// Console control events arrive on a thread of their own: no thread needs
// shielding from them.
std::thread StartWorkerThread(std::function<void()> work) { return std::thread(std::move(work)); }

}  // namespace kav
