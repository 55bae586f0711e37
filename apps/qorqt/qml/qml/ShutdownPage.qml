import QtQuick
import Components

ShutdownPageForm {
    id: page
    readonly property string name: "ShutdownPage"

    introLabel.text: qsTr("The following applications must be closed before the <strong>%1</strong> update can proceed.")
                     .arg(Utils.escapeHtml(mediator.applicationNameToUpdate))
    instructionLabel.text: mediator.shutDownVelkClientsOnUpdate
                           ? qsTr("Please save your work, close the applications and click 'Quit & Install Update'.")
                           : qsTr("Please save your work and close the applications. The update will be installed automatically.")
    clientList.model: mediator.clientsToClose
    updateButton.enabled: !mediator.anyClientsToClose
    updateButton.text: mediator.shutDownVelkClientsOnUpdate ? qsTr("Quit & Install Update") : qsTr("OK")
    cancelButton.visible: mediator.shutDownVelkClientsOnUpdate || mediator.anyClientsToClose

    updateButton.onClicked: {
        if (mediator.shutDownVelkClientsOnUpdate || mediator.qorStartedToShowActionPage)
            Qt.quit()
        else
            page.Window.window.dismissCurrentPage()
    }
    cancelButton.onClicked: {
        mediator.cancelInstallationPage()
        if (mediator.qorStartedToShowActionPage)
            Qt.quit()
        else
            page.Window.window.dismissCurrentPage()
    }
}
