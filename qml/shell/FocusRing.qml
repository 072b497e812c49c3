import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The one focus ring of the window: drawn around the control that holds the keyboard focus when
// it came there by the keyboard (a control's `visualFocus`), never after a click. It lies above
// everything, dialogs included, and follows the control while it moves; hidden, it costs nothing.
// Of a control scrolled partly out of its view, only the part of the ring inside the view shows.
Item {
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
        const whole = Qt.rect(at.x - 3, at.y - 3, frame.width + 6, frame.height + 6)
        let left = whole.x, top = whole.y, right = whole.x + whole.width, bottom = whole.y + whole.height
        // The ring sits in the overlay, outside the views that clip the control: cut it where they
        // cut the control, its margin beyond their edges kept (a control flush with a view's edge
        // keeps its whole ring).
        for (let item = frame.parent; item; item = item.parent) {
            if (!item.clip)
                continue
            const area = item.mapToItem(parent, 0, 0)
            left = Math.max(left, area.x - 3)
            top = Math.max(top, area.y - 3)
            right = Math.min(right, area.x + item.width + 3)
            bottom = Math.min(bottom, area.y + item.height + 3)
        }
        x = left
        y = top
        width = Math.max(0, right - left)
        height = Math.max(0, bottom - top)
        outline.x = whole.x - left
        outline.y = whole.y - top
        outline.width = whole.width
        outline.height = whole.height
        // Round where the control is round.
        const shape = target.background ?? frame
        outline.radius = (shape.radius ?? 4) + 3
    }

    parent: window ? window.Overlay.overlay : null
    z: 1000000
    visible: shown && width > 0 && height > 0
    clip: true
    onShownChanged: place()
    onTargetChanged: place()

    Rectangle {
        id: outline

        color: "transparent"
        border.width: 2
        border.color: Material.accent
    }

    Connections {
        target: ring.window
        enabled: ring.shown
        function onAfterAnimating() { ring.place() }
    }
}
