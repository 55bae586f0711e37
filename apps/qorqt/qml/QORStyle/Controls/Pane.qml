import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.Pane {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    padding: 8
    font: Theme.uiFont
    background: Rectangle { color: Theme.colours.primaryPanel }
}
