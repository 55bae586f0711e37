import QtQuick

Label {
    font.pixelSize: 28
    font.weight: Font.Medium
}
