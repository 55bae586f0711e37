import QtQuick
import QtQuick.Layouts
import QORStyle.Controls as QOR
import Components

QOR.Page {
    id: page
    title: qsTr("Sign In")
    property alias userIcon: userIconArea
    property alias userRow: userRow
    property alias signInButton: signInButton
    property alias lowerPanel: lowerPanel
    property alias welcomeLabel: welcome
    property alias retryHint: retryHint

    Item {
        id: userRow
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 50

        Image {
            width: 30
            height: 30
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            sourceSize: Qt.size(30, 30)
            source: "qrc:/images/userMenu_notSignedIn.svg"
            MouseArea {
                id: userIconArea
                objectName: "userIcon"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
            }
        }
    }

    ColumnLayout {
        anchors.top: userRow.bottom
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 80, 600)
        spacing: 40

        QOR.HeaderLabel {
            id: welcome
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        QOR.NavigationButton {
            id: signInButton
            objectName: "signInButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Sign In...")
            isHighlighted: true
            isEnlarged: true
        }

        QOR.Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 480
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("If you do not have an account, you can create one as part of the sign-in process.")
        }

        QOR.Label {
            id: retryHint
            objectName: "signInRetryHint"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 480
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("If you do not see the sign-in form in your browser, click the \"Sign In\" button again.")
        }
    }

    BrannorLowerPanel {
        id: lowerPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
