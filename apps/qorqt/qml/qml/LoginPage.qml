import QtQuick
import QtQuick.Controls
import Components

LoginPageForm {
    id: page
    readonly property string name: "LoginPage"

    welcomeLabel.text: mediator.welcomeText
    retryHint.visible: mediator.loggingIn

    signInButton.onClicked: mediator.signInClicked()
    userIcon.onClicked: {
        userMenu.prepare(page, userRow.y, lowerPanel.y)
        userMenu.open()
    }

    UserMenuPopup { id: userMenu }

    Informer {
        id: informer
        objectName: "loginInformer"
        up: false
        text: qsTr("We are sorry, we could not complete that action.\nPlease check your Internet connection or try again.")
    }

    Connections {
        target: mediator
        function onSignInClickedResponseReceived(success) {
            if (page.StackView.status !== StackView.Active)
                return
            if (!mediator.connectedToInternet || !success) {
                var point = signInButton.mapToItem(null, signInButton.width / 1.618, 0)
                informer.absArrowPosX = point.x
                informer.absArrowPosY = point.y
                informer.open()
            }
        }
    }
}
