import QtQuick

LogoutPageForm {
    readonly property string name: "LogoutPage"
    signOutButton.onClicked: mediator.signOutConfirmed()
    cancelButton.onClicked: mediator.signOutAborted()
}
