import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The one focus ring of the window: drawn around the control that holds the keyboard focus when
// it came there by the keyboard (a control's `visualFocus`), never after a click. It lies above
// everything, dialogs included, and follows the control while it moves; hidden, it costs nothing.
Rectangle {
    id: ring

    // The window (any Qt Quick window: the app's, a test's view).
    property QtObject window
    readonly property Item target: window ? window.activeFocusItem : null
    readonly property bool shown: target !== null && target.visualFocus === true && target.visible

    function place() {
        if (!shown || !parent)
            return
        // A control larger than its view (a long text) names the view to go round instead.
        const frame = target.focusFrame ?? target
        const at = frame.mapToItem(parent, 0, 0)
        x = at.x - 3
        y = at.y - 3
        width = frame.width + 6
        height = frame.height + 6
        // Round where the control is round.
        const shape = target.background ?? frame
        radius = (shape.radius ?? 4) + 3
    }

    parent: window ? window.Overlay.overlay : null
    z: 1000000
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Material.accent
    onShownChanged: place()
    onTargetChanged: place()

    Connections {
        target: ring.window
        enabled: ring.shown
        function onAfterAnimating() { ring.place() }
    }
}
