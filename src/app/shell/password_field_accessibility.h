#pragma once

class QObject;

namespace tavo {

// Keeps password fields' text away from accessibility clients: every Qt Quick text field whose
// text is hidden (echo mode other than Normal) or that declares a `passwordField` property (the
// shell's PasswordField) gets a PasswordFieldAccessible, and the text-change events of a field
// that hides its text are masked before they reach the platform. Install once, after Qt Quick is loaded and before the first
// password field exists; installing again does nothing.
void installPasswordFieldAccessibility();

// Whether `object` is treated as a password field.
bool isPasswordField(const QObject* object);

} // namespace tavo
