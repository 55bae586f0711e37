import QtQuick

QtObject {
    readonly property int borderWidth: 2
    readonly property int controlSmallPadding: 4
    readonly property int controlMediumPadding: 8
    readonly property int controlSpacing: 8
    readonly property int iconSize: 20
    readonly property int indicatorSize: 20
    readonly property int scrollBarSize: 10
    readonly property int scrollBarRadius: 5
    readonly property int editFieldHeight: 16
    readonly property int switchIndicatorSize: 16
    readonly property int buttonBorderWidthQML: 0
    readonly property int uiFontSize: 13
    readonly property int headerLabelFontSize: 28
    readonly property int uiFontSizeBig: 24
    readonly property int controlHeight: 34
    readonly property int controlRadius: 6
    readonly property int buttonVerticalPadding: 0
    readonly property int uiFontWeight: Font.Normal
    readonly property int uiButtonFontWeight: Font.DemiBold
    readonly property int uiFontWeightBig: Font.Medium

    // One loader per file of the family; the regular one names the family everything uses.
    readonly property FontLoader regularFont: FontLoader { source: "qrc:/fonts/WorkSans-Regular.ttf" }
    readonly property list<FontLoader> otherFonts: [
        FontLoader { source: "qrc:/fonts/WorkSans-Thin.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-ThinItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-ExtraLight.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-ExtraLightItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-Light.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-LightItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-Italic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-Medium.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-MediumItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-SemiBold.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-SemiBoldItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-Bold.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-BoldItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-ExtraBold.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-ExtraBoldItalic.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-Black.ttf" },
        FontLoader { source: "qrc:/fonts/WorkSans-BlackItalic.ttf" }
    ]
    readonly property string uiFontFamily: regularFont.status === FontLoader.Ready ? regularFont.font.family : "Work Sans"
}
