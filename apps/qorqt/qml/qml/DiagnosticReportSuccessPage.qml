import QtQuick
import Components

DiagnosticReportSuccessPageForm {
    id: page
    readonly property string name: "DiagnosticReportSuccessPage"
    property string fileName: "<file name>"

    archiveLabel.text: qsTr("The archive <b>%1</b> was saved to the Desktop.").arg(Utils.escapeHtml(fileName))
    dismissButton.onClicked: page.Window.window.popBackOnePage()
    showLocationButton.onClicked: mediator.openDiagnosticReportLocation()
}
