// A thread for work in the background that never takes a signal: signals
// stay with the thread that handles them, whose waits they must interrupt.
#pragma once

#include <functional>
#include <thread>

namespace kav {

std::thread StartWorkerThread(std::function<void()> work);

}  // namespace kav
