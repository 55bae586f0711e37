import QtQuick
import QtQuick.Layouts
import QORStyle.Controls as QOR
import Components

QOR.Page {
    title: qsTr("Confirm Sign-out")
    property alias signOutButton: signOutButton
    property alias cancelButton: cancelButton

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 60
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 40

        QOR.HeaderLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Confirm Sign-out")
        }
        QOR.NavigationButton {
            id: signOutButton
            objectName: "confirmSignOutButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Sign Out")
            isHighlighted: true
            isEnlarged: true
        }
        QOR.NavigationButton {
            id: cancelButton
            objectName: "cancelSignOutButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Cancel")
        }
    }

    BrannorLowerPanel {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
