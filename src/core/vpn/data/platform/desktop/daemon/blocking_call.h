#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace tavo::vpn {

// Runs a blocking call (a daemon request) on a pool thread and resumes the awaiting coroutine on
// the main event loop, so the user interface never waits for the daemon. A failure is rethrown
// to the awaiting coroutine.
QCoro::Task<void> runBlocking(std::function<void()> call);

} // namespace tavo::vpn
