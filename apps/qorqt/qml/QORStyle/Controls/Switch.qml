import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.Switch {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 8
    font: Theme.uiFont
    hoverEnabled: true

    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 8
        color: control.checked ? Theme.colours.controlChecked : Theme.colours.inputControl
        border.width: 2
        border.color: Theme.colours.pushControlBorder

        Rectangle {
            width: Theme.sizeConstants.switchIndicatorSize
            height: Theme.sizeConstants.switchIndicatorSize
            radius: width / 2
            x: control.checked ? parent.width - width : 0
            y: (parent.height - height) / 2
            border.width: 2
            border.color: Theme.colours.pushControlBorder
            color: Theme.standardControlBackgroundColour(control.enabled, false, false, control.down, control.hovered)
            Behavior on x { NumberAnimation { duration: 100 } }
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: Theme.uiFont
        textFormat: Text.PlainText
        color: Theme.standardControlTextColour(control.enabled)
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
