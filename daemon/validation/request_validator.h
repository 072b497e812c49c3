#pragma once

#include "tavo_daemon.pb.h"

#include <optional>
#include <string>

namespace tavo::daemon {

// Applies the operation's check list in order and returns the message of the first check that
// fails (an error of code 1), or nothing when every argument passes. Messages are the rule's
// prefix followed by the value exactly as received. A required argument that is absent from the
// packet fails with "缺少参数: " + its name; a request without operation with "未知的操作".
std::optional<std::string> validateRequest(const DaemonRequest& request);

// The check list of one route of a batch: the same as that of its one-route request.
std::optional<std::string> validateRoute(const AddRouteRequest& route);
std::optional<std::string> validateRoute(const RemoveRouteRequest& route);
std::optional<std::string> validateRoute(const AddIPv6RouteRequest& route);
std::optional<std::string> validateRoute(const RemoveIPv6RouteRequest& route);

} // namespace tavo::daemon
