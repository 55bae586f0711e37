import QtQuick
import QORStyle.Themes

BaseButton {
    id: control
    property bool isHighlighted: false
    property bool isEnlarged: false

    font: isEnlarged ? Theme.uiBigButtonFont : Theme.uiButtonFont
    leftPadding: isEnlarged ? 80 : 48
    rightPadding: isEnlarged ? 80 : 48
    topPadding: isEnlarged ? 12 : 8
    bottomPadding: isEnlarged ? 12 : 8

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.enabled ? Theme.colours.textActive : Theme.colours.textDisabled
    }

    backgroundItem.activeColour: isHighlighted ? Theme.colours.colouredPushControlActive : Theme.colours.pushControlActive
    backgroundItem.hoveredColour: isHighlighted ? Theme.colours.colouredPushControlHover : Theme.colours.pushControlHover
    backgroundItem.downColour: isHighlighted ? Theme.colours.colouredPushControlPressed : Theme.colours.pushControlPressed
    backgroundItem.disabledColour: isHighlighted ? Theme.colours.colouredPushControlDisabled : Theme.colours.pushControlDisabled
}
