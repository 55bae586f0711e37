import QtQuick
import QtQuick.Layouts
import QORStyle.Controls as QOR
import Components

QOR.Page {
    property alias quitButton: quitButton
    property alias supportLabel: supportLabelWithRedirectLink
    property alias diagnosticButton: diagnosticButton

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 100
        anchors.bottom: lowerPanel.top
        anchors.bottomMargin: 30
        anchors.horizontalCenter: parent.horizontalCenter
        width: 600
        spacing: 40

        QOR.HeaderLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Hollin is Not Responding")
        }
        QOR.Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            text: qsTr("An unknown error occurred while connecting to the Hollin.\nPlease restart your computer and try again.")
        }
        QOR.NavigationButton {
            id: quitButton
            objectName: "quitButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Quit")
            isHighlighted: true
        }
        Item { Layout.fillHeight: true }
        QOR.Label {
            id: supportLabelWithRedirectLink
            objectName: "supportLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.RichText
        }
        QOR.NavigationButton {
            id: diagnosticButton
            objectName: "diagnosticButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Create Diagnostic Report")
        }
    }

    BrannorLowerPanel {
        id: lowerPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        showDateTime: true
    }
}
