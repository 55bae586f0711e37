import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

T.Label {
    id: label
    font.family: Theme.sizeConstants.uiFontFamily
    font.weight: Font.Normal
    font.pixelSize: 13
    color: Theme.colours.textActive
    linkColor: Theme.colours.textActive
    palette.link: Theme.colours.textActive
    palette.linkVisited: Theme.colours.textActive

    // Rich text ignores linkColor and takes the colour of its links from CSS alone: link texts carry an
    // empty style element, which this fills with the label's link colour.
    function withLinkColour(html) {
        return html.replace("<style type=\"text/css\"></style>",
                            "<style type=\"text/css\">a { color: " + label.linkColor + "; }</style>")
    }
}
