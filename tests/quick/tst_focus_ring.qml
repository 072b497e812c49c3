import QtQuick
import QtQuick.Controls
import QtTest
import Tavo.Shell

// The window's focus ring: round the control that Tab reached, never round a clicked one,
// following the control when it moves, and cut to the view a control is scrolled in.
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

    Flickable {
        id: view

        x: 200
        y: 20
        width: 150
        height: 100
        clip: true
        contentHeight: 400

        Button { id: inView; y: 180; text: "三" }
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

    function test_ring_cut_to_the_view_it_is_scrolled_in() {
        view.contentY = 150
        second.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        tryVerify(() => inView.activeFocus)
        // Flush with the view's left edge: the whole ring, its margin outside the view.
        tryVerify(() => around(inView), 2000, "the whole ring round a control in sight")
        const top = view.mapToItem(ring.parent, 0, 0).y
        const bottom = top + view.height
        const buttonTop = () => inView.mapToItem(ring.parent, 0, 0).y

        view.contentY = 180 + inView.height / 2 - view.height // half out of the view's bottom edge
        tryVerify(() => ring.visible && Math.abs(ring.y - (buttonTop() - 3)) < 1, 2000, "the ring's top round the button")
        tryVerify(() => Math.abs(ring.y + ring.height - (bottom + 3)) < 1, 2000, "the ring cut at the view's edge")

        view.contentY = 180 + inView.height / 2 // half out of the top edge
        tryVerify(() => Math.abs(ring.y - (top - 3)) < 1, 2000, "the ring cut at the view's edge")
        verify(Math.abs(ring.y + ring.height - (buttonTop() + inView.height + 3)) < 1, "the ring's bottom round the button")

        view.contentY = 300 // out of sight
        tryVerify(() => !ring.visible, 2000, "no ring for a control out of sight")
        view.contentY = 150
        tryVerify(() => around(inView), 2000, "the whole ring once the control is back in sight")
    }
}
