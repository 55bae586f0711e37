import QtQuick
import QORStyle.Themes

// The state colours of a push control: checked, disabled, highlighted, down, hovered, active.
Rectangle {
    id: background
    property Item control
    property color activeColour: Theme.colours.pushControlActive
    property color disabledColour: Theme.colours.pushControlDisabled
    property color checkedColour: Theme.colours.controlChecked
    property color highlightedColour: Theme.colours.controlChecked
    property color downColour: Theme.colours.pushControlPressed
    property color hoveredColour: Theme.colours.pushControlHover
    property color borderActiveColour: Theme.colours.pushControlBorder
    property color borderDisabledColour: Theme.colours.pushControlBorderDisabled

    readonly property bool isChecked: control && control.checked === true
    readonly property bool isHighlighted: control && control.highlighted === true
    readonly property bool isDown: control && control.down === true
    readonly property bool isHovered: control && control.hovered === true
    readonly property bool isEnabled: !control || control.enabled

    implicitWidth: 100
    implicitHeight: Theme.sizeConstants.controlHeight
    radius: Theme.sizeConstants.controlRadius
    border.width: Theme.sizeConstants.buttonBorderWidthQML
    border.color: isEnabled ? borderActiveColour : borderDisabledColour
    visible: !(control && control.flat) || isChecked || isHighlighted || isDown || isHovered
    color: isChecked ? checkedColour
         : !isEnabled ? disabledColour
         : isHighlighted ? highlightedColour
         : isDown ? downColour
         : isHovered ? hoveredColour
         : activeColour
}
