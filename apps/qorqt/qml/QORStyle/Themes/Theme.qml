pragma Singleton
import QtQuick

QtObject {
    readonly property string fontFamilyName: "Work Sans"
    readonly property ThemeColours colours: ThemeColours {}
    readonly property ThemeSizeConstants sizeConstants: ThemeSizeConstants {}

    readonly property font uiFont: Qt.font({ family: sizeConstants.uiFontFamily, pixelSize: 13, weight: Font.Normal })
    readonly property font uiButtonFont: Qt.font({ family: sizeConstants.uiFontFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font uiBigButtonFont: Qt.font({ family: sizeConstants.uiFontFamily, pixelSize: 24, weight: Font.Medium })

    // highlighted is accepted for symmetry with the controls but does not change the colour.
    function standardControlBackgroundColour(enabled, checked, highlighted, down, hovered) {
        if (!enabled)
            return colours.pushControlDisabled
        if (checked)
            return colours.controlChecked
        if (down)
            return colours.pushControlPressed
        if (hovered)
            return colours.pushControlHover
        return colours.pushControlActive
    }

    function standardControlTextColour(enabled) {
        return enabled ? colours.textActive : colours.textDisabled
    }
}
