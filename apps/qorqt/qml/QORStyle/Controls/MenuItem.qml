import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.MenuItem {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 8
    font.family: Theme.sizeConstants.uiFontFamily
    font.pixelSize: 14
    font.weight: Font.DemiBold
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        color: Theme.standardControlTextColour(control.enabled)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 150
        implicitHeight: 34
        radius: 4
        color: control.highlighted || control.hovered ? Theme.colours.ghostControlHover : Theme.colours.primaryPanel
    }
}
