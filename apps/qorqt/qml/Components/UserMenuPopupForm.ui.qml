import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes
import QORStyle.Controls as QOR

T.Popup {
    id: menu
    objectName: "userMenu"
    property string userName: ""
    property bool signedIn: false
    property alias userIcon: iconArea
    property alias accountItem: accountButton
    property alias diagnosticItem: diagnosticButton
    property alias signOutItem: signOutButton
    readonly property real widestItem: Math.max(accountButton.implicitWidth, diagnosticButton.implicitWidth,
                                                signOutButton.implicitWidth)

    padding: 0
    margins: 0
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0

    background: Rectangle {
        color: "#2D2F3B"
    }

    contentItem: Item {
        Column {
            spacing: 0

            Rectangle {
                id: header
                width: menu.width
                height: 60
                color: "#4E5366"

                Text {
                    objectName: "userMenuName"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: headerIcon.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: menu.userName
                    textFormat: Text.PlainText
                    color: "#FFFFFF"
                    font.family: Theme.sizeConstants.uiFontFamily
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }

                Image {
                    id: headerIcon
                    width: 30
                    height: 30
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    sourceSize: Qt.size(30, 30)
                    source: menu.signedIn ? "qrc:/images/userMenu.svg" : "qrc:/images/userMenu_notSignedIn.svg"

                    MouseArea {
                        id: iconArea
                        anchors.fill: parent
                    }
                }
            }

            QOR.UserMenuButton {
                id: accountButton
                objectName: "userMenuAccount"
                width: menu.width
                visible: menu.signedIn
                text: qsTr("MyBrannor...")
            }

            Item {
                width: menu.width
                height: Math.max(0, menu.height - header.height - (accountButton.visible ? accountButton.height : 0)
                                 - diagnosticButton.height - (signOutButton.visible ? signOutButton.height : 0))
            }

            QOR.UserMenuButton {
                id: diagnosticButton
                objectName: "userMenuDiagnostic"
                width: menu.width
                text: qsTr("Create Diagnostic Report")
            }

            QOR.UserMenuButton {
                id: signOutButton
                objectName: "userMenuSignOut"
                width: menu.width
                visible: menu.signedIn
                text: qsTr("Sign Out")
            }
        }

        // Over the header and the items, which would cover it.
        Rectangle {
            objectName: "userMenuEdge"
            width: 1
            height: parent.height
            color: "#6B6B6B"
        }
    }
}
