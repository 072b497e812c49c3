#pragma once

#include <QLoggingCategory>

namespace tavo {

// Steps of a user's action stamped on the monotonic clock (CLOCK_MONOTONIC, the clock a
// benchmark's robot reads as well), so a benchmark can tell where the time between a press and
// the screen's answer goes. Off unless QT_LOGGING_RULES="tavo.trace.debug=true"; then each step is
// one "trace STEP NANOSECONDS" entry in the log, and the next frame the window presents after it
// one "trace frame NANOSECONDS" entry. Off, a step costs one flag test.
Q_DECLARE_LOGGING_CATEGORY(lcStepTrace)

namespace trace {

void writeStep(const char* step);

inline void step(const char* name) {
    if (lcStepTrace().isDebugEnabled())
        writeStep(name);
}

// The window presented a frame; called from the thread that renders.
void framePresented();

} // namespace trace

} // namespace tavo
