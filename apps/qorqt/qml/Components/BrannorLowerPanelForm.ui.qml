import QtQuick
import QtQuick.Controls
import QORStyle.Themes
import QORStyle.Controls as QOR

Rectangle {
    id: panel
    property bool showDateTime: false
    property alias busyIndicator: busy
    property alias versionLabel: version
    property alias dateTimeLabel: dateTime

    implicitHeight: 54
    height: 54
    color: Theme.colours.lowerPanelBackground

    Image {
        id: logo
        x: 12
        width: 151
        height: 45
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/images/Brannor_Trademark_neg_white.svg"
        sourceSize: Qt.size(151, 45)
        fillMode: Image.PreserveAspectFit
    }

    BusyIndicator {
        id: busy
        width: 48
        height: 48
        anchors.centerIn: parent
        palette.dark: Theme.colours.busyIndicator
    }

    QOR.Label {
        id: dateTime
        objectName: "lowerPanelDateTime"
        visible: panel.showDateTime
        anchors.right: version.left
        anchors.verticalCenter: parent.verticalCenter
        rightPadding: 20
        font.pixelSize: 12
        color: Theme.colours.textDisabled
        textFormat: Text.PlainText
    }

    QOR.Label {
        id: version
        objectName: "lowerPanelVersion"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        rightPadding: 20
        font.pixelSize: 12
        color: Theme.colours.textDisabled
        textFormat: Text.PlainText
    }
}
