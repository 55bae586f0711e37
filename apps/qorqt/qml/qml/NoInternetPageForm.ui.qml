import QtQuick
import QtQuick.Layouts
import QORStyle.Themes
import QORStyle.Controls as QOR
import Components

QOR.Page {
    property alias quitButton: quitButton
    property alias retryButton: retryButton

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        QOR.HeaderLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("We are sorry, a network problem occurred.")
        }
        QOR.Label {
            Layout.topMargin: 50
            Layout.preferredWidth: 600
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 13
            text: qsTr("We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.")
        }
        QOR.Label {
            Layout.topMargin: 40
            Layout.preferredWidth: 600
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Qt.font({ family: Theme.sizeConstants.uiFontFamily, pointSize: 13 })
            text: qsTr("Please ensure you are connected to the Internet. If the problem persists, please try again later.")
        }
        RowLayout {
            Layout.topMargin: 40
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            QOR.NavigationButton {
                id: quitButton
                objectName: "quitButton"
                text: qsTr("Quit")
            }
            QOR.NavigationButton {
                id: retryButton
                objectName: "retryButton"
                text: qsTr("Retry")
                isHighlighted: true
            }
        }
    }

    BrannorLowerPanel {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        showDateTime: true
    }
}
