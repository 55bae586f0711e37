import QtQuick

BrannorLowerPanelForm {
    id: panel
    readonly property string creationTime: Qt.formatDateTime(new Date(), "yyyy-MM-dd hh:mm:ss")

    busyIndicator.running: typeof mediator !== "undefined" && mediator ? mediator.serviceWorkRunning : false
    versionLabel.text: typeof mediator !== "undefined" && mediator ? mediator.versionNumber : ""
    dateTimeLabel.text: creationTime
}
