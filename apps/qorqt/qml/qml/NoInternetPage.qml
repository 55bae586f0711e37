import QtQuick
import QtQuick.Controls
import Components

NoInternetPageForm {
    id: page
    readonly property string name: "NoInternetPage"
    readonly property bool active: page.StackView.status === StackView.Active

    quitButton.onClicked: Qt.quit()
    retryButton.onClicked: {
        if (mediator.loggedIn)
            mediator.retryPendingConsumes()
        else
            mediator.signInClicked()
    }

    function openInformer() {
        var point = retryButton.mapToItem(null, retryButton.width / 1.618, 0)
        informer.absArrowPosX = point.x
        informer.absArrowPosY = point.y
        informer.open()
    }

    function onRetryAnswered() {
        if (!active)
            return
        if (!mediator.connectedToInternet)
            openInformer()
        else
            applicationWindow().popResolvedWarningPage()
    }

    function applicationWindow() {
        return page.Window.window
    }

    onActiveChanged: if (!active) informer.close()

    Informer {
        id: informer
        objectName: "noInternetInformer"
        up: false
        absArrowPosX: 0
        absArrowPosY: 0
        text: qsTr("We are sorry, we are still not able to contact our servers.\nPlease ensure you are connected to the Internet and try again.")
    }

    Connections {
        target: mediator
        function onRetryPendingConsumesResponseReceivedSignal() { page.onRetryAnswered() }
        function onSignInClickedResponseReceived(success) { page.onRetryAnswered() }
        function onProtocolHandlerResponseReceivedSignal(success) {
            if (page.active && success)
                page.applicationWindow().popResolvedWarningPage()
        }
        function onConnectedToInternetChanged(connected) {
            if (!page.active)
                return
            if (!connected && informer.absArrowPosX !== 0 && informer.absArrowPosY !== 0)
                informer.open()
            else if (connected)
                informer.close()
        }
    }
}
