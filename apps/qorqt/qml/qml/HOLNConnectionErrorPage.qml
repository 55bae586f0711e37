import QtQuick
import QtQuick.Controls
import Components
import Strings

HOLNConnectionErrorPageForm {
    id: page
    readonly property string name: "HOLNConnectionErrorPage"
    readonly property bool active: page.StackView.status === StackView.Active

    onActiveChanged: {
        if (active)
            supportLabel.text = supportLabel.withLinkColour(StringConstants.diagnosticReportSupportString
                                .arg(Utils.escapeHtml(Utils.getSupportContactURL(mediator.redirectProviderURL))))
    }

    quitButton.onClicked: Qt.quit()
    diagnosticButton.onClicked: mediator.createDiagnosticReport(true)
    supportLabel.onLinkActivated: function(link) { Utils.openURL(link, urlOpener) }

    HoverHandler {
        target: page.supportLabel
        cursorShape: page.supportLabel.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
