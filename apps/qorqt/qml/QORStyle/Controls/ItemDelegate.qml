import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.ItemDelegate {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 8
    font: Theme.uiButtonFont
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        color: Theme.standardControlTextColour(control.enabled)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: ControlBackground {
        control: control
        radius: 0
        activeColour: Theme.colours.primaryPanel
    }
}
