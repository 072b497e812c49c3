import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// The style's busy indicator with a plain fade. The style fades it with an Animator, whose job
// ends only on the render thread: started while the window is hidden, or just before it hides, it
// never ends, and the GUI thread's animation timer then wakes every 16 ms until the window is
// shown again. The turning itself is drawn frame by frame, so it costs nothing while hidden.
BusyIndicator {
    id: control

    contentItem: BusyIndicatorImpl {
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget
        color: control.Material.accentColor

        running: control.running
        opacity: control.running ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
    }
}
