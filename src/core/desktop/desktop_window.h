#pragma once

#include <QObject>
#include <QString>

namespace tavo {

// The main window as the desktop services drive it (the window manager of the platform).
class DesktopWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the window and brings it to the front.
    virtual void show() = 0;
    // Asks the window manager for the keyboard focus.
    virtual void focus() = 0;
    virtual void hide() = 0;
    // While set, the close button only reports closeRequested().
    virtual void setPreventClose(bool prevent) = 0;
    // The root screen is loaded: dialogs and navigation have somewhere to go.
    virtual bool hasScreen() const = 0;
    // Goes to `location` through the router (and its guard).
    virtual void navigate(const QString& location) = 0;

Q_SIGNALS:
    void closeRequested();
};

} // namespace tavo
