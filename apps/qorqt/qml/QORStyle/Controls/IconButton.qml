import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

BaseButton {
    id: control
    property string toolTipText: ""
    icon.width: 20
    icon.height: 20
    display: T.AbstractButton.TextBesideIcon

    contentItem: Row {
        spacing: Theme.sizeConstants.controlSpacing
        Image {
            source: control.icon.source
            width: control.icon.width
            height: control.icon.height
            sourceSize: Qt.size(control.icon.width, control.icon.height)
            visible: source.toString().length > 0
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            font: control.font
            textFormat: Text.PlainText
            color: Theme.standardControlTextColour(control.enabled)
            visible: text.length > 0
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    ToolTip {
        text: control.toolTipText
        visible: control.toolTipText.length > 0 && control.hovered
        delay: 500
    }
}
