import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.Label {
    font.family: Theme.sizeConstants.uiFontFamily
    font.weight: Font.Normal
    font.pixelSize: 13
    color: Theme.colours.textActive
    linkColor: Theme.colours.textActive
    palette.link: Theme.colours.textActive
    palette.linkVisited: Theme.colours.textActive
}
