import QtQuick
import QtQuick.Layouts
import QORStyle.Themes
import QORStyle.Controls as QOR
import Components

QOR.Page {
    property alias requiredLabel: requiredLabel
    property alias websiteButton: websiteButton
    property alias dismissButton: dismissButton

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 60
        anchors.horizontalCenter: parent.horizontalCenter
        width: 600
        spacing: 40

        QOR.HeaderLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Update Required")
        }
        QOR.Label {
            id: requiredLabel
            objectName: "minimumVersionText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            font.pixelSize: 13
        }
        QOR.Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            font: Qt.font({ family: Theme.sizeConstants.uiFontFamily, pointSize: 13 })
            text: qsTr("Please check the <strong>Brannor Mirrow</strong> to install the latest updates.")
        }
        QOR.NavigationButton {
            id: websiteButton
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Open Website...")
            isHighlighted: true
            isEnlarged: true
        }
        QOR.NavigationButton {
            id: dismissButton
            objectName: "dismissButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Dismiss")
        }
    }

    BrannorLowerPanel {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
