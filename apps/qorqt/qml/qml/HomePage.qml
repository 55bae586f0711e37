import QtQuick
import Components

HomePageForm {
    id: page
    readonly property string name: "HomePage"

    signedInLabel.visible: mediator.loggedIn
    signedInLabel.text: mediator.email.length > 0
                        ? qsTr("Signed in: <strong>%1</strong>").arg(Utils.escapeHtml(mediator.email)) : ""
    userIconImage.source: mediator.loggedIn ? "qrc:/images/userMenu.svg" : "qrc:/images/userMenu_notSignedIn.svg"
    userIcon.onClicked: {
        userMenu.prepare(page, userRow.y, lowerPanel.y)
        userMenu.open()
    }

    UserMenuPopup { id: userMenu }
}
