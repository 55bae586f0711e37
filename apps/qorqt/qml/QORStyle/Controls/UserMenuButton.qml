import QtQuick
import QORStyle.Themes

BaseButton {
    id: control
    leftPadding: 16
    rightPadding: 80
    topPadding: 16
    bottomPadding: 16
    font.family: Theme.sizeConstants.uiFontFamily
    font.pixelSize: 14
    font.weight: Font.DemiBold

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.enabled ? Theme.colours.textActive : "#8C8C8C"
    }

    backgroundItem.radius: 0
    backgroundItem.activeColour: "#2D2F3B"
    backgroundItem.hoveredColour: "#383B4A"
    backgroundItem.downColour: "#383B4A"
    backgroundItem.disabledColour: "#282A33"
}
