#pragma once

namespace tavo {

// Whether signing out tells the backend: not when the backend no longer knows the session.
enum class RemoteLogout { send, skip };

} // namespace tavo
