#pragma once

namespace tavo {

// Qt 6.4's Wayland text-input support dereferences the compositor's seat without checking that one
// exists: on a compositor without a seat (a headless or kiosk session) the first Qt Quick text
// crashes the app. A session without a seat has no keyboard, so it loses nothing by having no input
// method: when the app is about to run on such a compositor and the user chose no input method,
// this picks none. Call before the QGuiApplication exists. Anywhere else it does nothing.
void avoidSeatlessWaylandInputMethod();

} // namespace tavo
