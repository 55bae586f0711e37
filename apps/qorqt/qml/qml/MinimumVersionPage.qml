import QtQuick
import Components

MinimumVersionPageForm {
    id: page
    readonly property string name: "MinimumVersionPage"
    // The maker's page about the desktop app (a setting); the language path follows the system locale.
    readonly property string websiteUrl: "https://www.brannor.com/" + Utils.languageCode().toLowerCase() + "/qorvane"

    Component.onCompleted: {
        requiredLabel.text = qsTr("An update to the <strong>Qorvane</strong> is required to continue with <strong>%1</strong>.")
                             .replace("%1", Utils.escapeHtml(mediator.minimumVersionWarningAppName))
    }

    websiteButton.onClicked: Utils.openURL(websiteUrl, urlOpener)
    dismissButton.onClicked: page.Window.window.dismissCurrentPage()
}
