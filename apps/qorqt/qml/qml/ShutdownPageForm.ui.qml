import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QORStyle.Themes
import QORStyle.Controls as QOR

QOR.Page {
    property alias introLabel: introLabel
    property alias instructionLabel: instructionLabel
    property alias clientList: clientList
    property alias updateButton: updateButton
    property alias cancelButton: cancelButton

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 60
        anchors.horizontalCenter: parent.horizontalCenter
        // The page's width, not the header's: a long header wraps and the column stays centred.
        width: parent.width - 80
        spacing: 25

        QOR.HeaderLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Close Applications to Install Update")
        }
        QOR.Label {
            id: introLabel
            objectName: "shutdownIntro"
            Layout.preferredWidth: 600
            Layout.alignment: Qt.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.RichText
        }
        QOR.Label {
            id: instructionLabel
            Layout.preferredWidth: 600
            Layout.alignment: Qt.AlignHCenter
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.preferredWidth: 600
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 240
            color: Theme.colours.primaryPanel

            ListView {
                id: clientList
                objectName: "clientsToClose"
                anchors.fill: parent
                anchors.margins: 15
                clip: true
                ScrollBar.vertical: QOR.ScrollBar {}
                delegate: Text {
                    width: ListView.view ? ListView.view.width : 0
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#FFFFFF"
                    font.family: Theme.sizeConstants.uiFontFamily
                    font.pixelSize: 16
                    font.bold: true
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            QOR.NavigationButton {
                id: cancelButton
                objectName: "cancelUpdateButton"
                text: qsTr("Cancel Update Process")
            }
            QOR.NavigationButton {
                id: updateButton
                objectName: "updateButton"
                isHighlighted: true
            }
        }
    }
}
