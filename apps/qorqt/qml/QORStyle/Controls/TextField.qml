import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.TextField {
    id: control
    // Shown like the placeholder behind what is typed.
    property string completionText: ""

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 8
    font: Theme.uiFont
    color: Theme.standardControlTextColour(control.enabled)
    selectionColor: Theme.colours.selectedTextBackground
    selectedTextColor: Theme.colours.textChecked
    placeholderTextColor: Theme.colours.textDisabled
    verticalAlignment: TextInput.AlignVCenter
    hoverEnabled: true

    onActiveFocusChanged: if (activeFocus) selectAll()

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.length === 0 ? control.placeholderText : control.completionText
        font: control.font
        textFormat: Text.PlainText
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: control.length === 0 || control.completionText.length > 0
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: Theme.sizeConstants.controlHeight
        radius: 6
        color: !control.enabled ? Theme.colours.transparent
             : control.hovered ? Theme.colours.pushControlHover : Theme.colours.inputControl
        border.width: control.enabled ? 0 : 1
        border.color: Theme.colours.pushControlBorderDisabled
    }
}
