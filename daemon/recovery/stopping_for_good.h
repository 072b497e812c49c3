#pragma once

namespace tavo::daemon {

// Whether systemd is stopping, together with this daemon's service, the socket unit that starts it
// (package removal, an administrator stopping both, system shutdown): no daemon then comes back to
// resume the clients' changes, so this one has to undo them. False when the daemon does not run
// under systemd or systemd cannot be asked; a plain service restart keeps the socket and the
// changes are resumed.
bool stoppingForGood();

} // namespace tavo::daemon
