import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.CheckBox {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 8
    font: Theme.uiFont
    hoverEnabled: true

    indicator: Rectangle {
        implicitWidth: Theme.sizeConstants.indicatorSize
        implicitHeight: Theme.sizeConstants.indicatorSize
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 6
        color: control.checkState !== Qt.Unchecked ? Theme.colours.controlChecked : Theme.colours.selectedTextBackground
        border.width: control.checkState !== Qt.Unchecked ? 0 : 1
        border.color: Theme.colours.pushControlBorder

        Image {
            anchors.centerIn: parent
            width: 14
            height: 14
            sourceSize: Qt.size(14, 14)
            visible: control.checkState !== Qt.Unchecked
            source: control.checkState === Qt.PartiallyChecked ? "qrc:/images/checkbox_partially.svg"
                                                               : "qrc:/images/checkbox_check.svg"
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        color: Theme.standardControlTextColour(control.enabled)
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
