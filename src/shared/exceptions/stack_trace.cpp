/*
 * Captures up to 64 frames of the calling thread with backtrace and renders their symbols one per
 * line, skipping this function's own frame. It gives an empty string when the symbols cannot be
 * resolved, and the trailing newline is trimmed off.
 */
#include "shared/exceptions/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace tavo {

QString captureStackTrace() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols)
        return {};
    QString text;
    // Frame 0 is this function; the caller is what matters.
    for (int i = 1; i < count; ++i) {
        text += QString::fromLocal8Bit(symbols.get()[i]);
        text += QLatin1Char('\n');
    }
    return text.trimmed();
}

} // namespace tavo
