import QtQuick
import QORStyle.Controls as QOR
import Components

QOR.Page {
    id: page
    title: qsTr("Home")
    property alias userIcon: userIconArea
    property alias userIconImage: userIconImage
    property alias userRow: userRow
    property alias signedInLabel: signedInLabel
    property alias lowerPanel: lowerPanel

    Item {
        id: userRow
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 50

        QOR.Label {
            id: signedInLabel
            objectName: "signedInLabel"
            anchors.right: userIconImage.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.RichText
        }

        Image {
            id: userIconImage
            width: 30
            height: 30
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            sourceSize: Qt.size(30, 30)
            MouseArea {
                id: userIconArea
                objectName: "userIcon"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
            }
        }
    }

    BrannorLowerPanel {
        id: lowerPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
