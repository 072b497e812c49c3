import QtQuick
import QtQuick.Controls

// A raised button: the primary colour with white text, never smaller than 120 × 48.
Button {
    highlighted: true
    implicitWidth: Math.max(120, implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
}
