import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.Button {
    id: control
    property alias backgroundItem: backgroundRect

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 48
    rightPadding: 48
    topPadding: 8
    bottomPadding: 8
    font: Theme.uiButtonFont
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: (control.checked || control.highlighted) ? Theme.colours.textChecked
             : control.enabled ? Theme.colours.textActive : Theme.colours.textDisabled
    }

    background: ControlBackground {
        id: backgroundRect
        control: control
        border.width: 0
    }
}
