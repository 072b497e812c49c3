#pragma once

#include <QString>

#include <exception>

namespace tavo {

// The text form of any thrown value, for log lines ("[CODE] message" for the app's failures).
QString failureText(std::exception_ptr failure);

} // namespace tavo
