#pragma once

#include <QString>

namespace tavo {

// The calling thread's stack as text, one frame a line (for failure records and log entries).
QString captureStackTrace();

} // namespace tavo
