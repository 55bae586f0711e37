import QtQuick
import QtQuick.Templates as T

UserMenuPopupForm {
    id: menu
    signedIn: mediator.loggedIn
    modal: false
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    enter: Transition { NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: 150 } }

    // The page calls this before opening: name, width and place along its right edge.
    function prepare(page, userRowTop, lowerPanelTop) {
        userName = mediator.username
        // Whole pixels, so that the 1 px line of the left edge is sharp.
        width = Math.ceil(Math.max(150, widestItem + 30))
        x = page.width - width
        y = userRowTop
        height = lowerPanelTop - userRowTop
    }

    userIcon.onClicked: menu.close()
    accountItem.onClicked: {
        menu.close()
        mediator.launchBrannorIDAccountURL()
    }
    diagnosticItem.onClicked: {
        mediator.createDiagnosticReport(true)
        menu.close()
    }
    signOutItem.onClicked: {
        menu.close()
        mediator.signOutRequested()
    }
}
