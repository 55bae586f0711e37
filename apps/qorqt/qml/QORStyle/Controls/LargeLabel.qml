import QtQuick

Label {
    font.pixelSize: 16
    font.weight: Font.Medium
}
