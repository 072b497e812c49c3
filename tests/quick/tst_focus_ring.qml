import QtQuick
import QtQuick.Controls
import QtTest
import Tavo.Shell

// The window's focus ring: round the control that Tab reached, never round a clicked one, and
// following the control when it moves.
TestCase {
    id: test

    name: "FocusRing"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Column {
        x: 20
        y: 20
        spacing: 10

        Button { id: first; text: "一" }
        Button { id: second; text: "二" }
    }

    FocusRing {
        id: ring
        window: test.Window.window
    }

    function around(item) {
        const at = item.mapToItem(ring.parent, 0, 0)
        return ring.visible && Math.abs(ring.x - (at.x - 3)) < 1 && Math.abs(ring.y - (at.y - 3)) < 1
            && Math.abs(ring.width - (item.width + 6)) < 1 && Math.abs(ring.height - (item.height + 6)) < 1
    }

    function test_ring_for_the_keyboard_only() {
        mouseClick(second)
        verify(second.activeFocus)
        verify(!ring.visible, "a click draws no ring")

        keyClick(Qt.Key_Backtab)
        tryVerify(() => first.activeFocus)
        tryVerify(() => around(first), 2000, "the ring round the control Shift+Tab reached")
        keyClick(Qt.Key_Tab)
        tryVerify(() => around(second), 2000, "the ring follows Tab")

        second.parent.x += 50
        tryVerify(() => around(second), 2000, "the ring follows the control that moved")

        mouseClick(first)
        tryVerify(() => !ring.visible, 2000, "a click takes the ring away")
    }
}
