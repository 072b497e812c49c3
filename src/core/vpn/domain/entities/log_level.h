#pragma once

#include <QString>

namespace tavo::vpn {

// Level of a library progress line, in declaration order.
enum class LogLevel { info, error, debug, trace };

QString logLevelName(LogLevel level);

// The library's numeric progress levels map by value: 0 error, 1 info, 2 debug, anything else trace.
LogLevel logLevelFromProgress(int level);

} // namespace tavo::vpn
