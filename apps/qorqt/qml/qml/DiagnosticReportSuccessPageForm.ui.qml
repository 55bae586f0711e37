import QtQuick
import QtQuick.Layouts
import QORStyle.Controls as QOR
import Components

QOR.Page {
    property alias archiveLabel: archiveLabel
    property alias dismissButton: dismissButton
    property alias showLocationButton: showLocationButton

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 60
        anchors.horizontalCenter: parent.horizontalCenter
        width: 600
        spacing: 20

        QOR.HeaderLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Diagnostic Report Created")
        }
        QOR.Label {
            id: archiveLabel
            objectName: "archiveLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.RichText
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            QOR.NavigationButton {
                id: dismissButton
                objectName: "dismissButton"
                text: qsTr("Dismiss")
            }
            QOR.NavigationButton {
                id: showLocationButton
                objectName: "showLocationButton"
                text: qsTr("Show File Location")
                isHighlighted: true
            }
        }
    }

    BrannorLowerPanel {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
