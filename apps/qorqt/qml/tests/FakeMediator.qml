import QtQml

// Stands in for the app's mediator: the same properties, signals and operations; it records calls.
QtObject {
    property bool serviceWorkRunning: false
    property bool canQuit: true
    property bool loggedIn: false
    property int loggedInState: 0
    property bool loggingIn: false
    property string username: "Not signed in"
    property string email: "Not signed in"
    property string versionNumber: "1.8.1.1383"
    property string welcomeText: "Welcome to Qorvane. Please sign in with your Brannor account to get started."
    property var clientsToClose: []
    property string applicationNameToUpdate: ""
    property bool anyClientsToClose: false
    property bool shutDownVelkClientsOnUpdate: true
    property bool connectedToInternet: true
    property string minimumVersionWarningAppName: ""
    property bool pendingNoInternetPageRequest: false
    property bool pendingMinimumVersionWarning: false
    property bool pendingShutdownPageRequest: false
    property string redirectProviderURL: ""
    property bool qorStartedToShowActionPage: false

    property var calls: []

    signal errorConnectingToHollin()
    signal connectedToHollin()
    signal loginInProgress()
    signal signInClickedResponseReceived(bool success)
    signal openDiagnosticReportSuccessPage(string fileName)
    signal createDiagnosticReportSuccess(string fileName)
    signal openSignOutConfirmationPage()
    signal signOutConfirmationPageAborted()
    signal notificationPropertiesChanged()
    signal retryPendingConsumesResponseReceivedSignal()
    signal protocolHandlerResponseReceivedSignal(bool success)

    function record(name, value) {
        var list = calls.slice()
        list.push(value === undefined ? name : name + ":" + value)
        calls = list
    }

    function reset() {
        canQuit = true; loggedIn = false; loggedInState = 0; loggingIn = false
        username = "Not signed in"; email = "Not signed in"; versionNumber = "1.8.1.1383"
        clientsToClose = []; applicationNameToUpdate = ""; anyClientsToClose = false
        shutDownVelkClientsOnUpdate = true; connectedToInternet = true; minimumVersionWarningAppName = ""
        pendingNoInternetPageRequest = false; pendingMinimumVersionWarning = false
        pendingShutdownPageRequest = false; redirectProviderURL = ""; qorStartedToShowActionPage = false
        serviceWorkRunning = false
        calls = []
    }

    function signIn(mail, name) {
        email = mail; username = name; loggedInState = 1; loggedIn = true
    }

    function signInClicked() { record("signInClicked") }
    function createDiagnosticReport(showSuccessPage) { record("createDiagnosticReport", showSuccessPage) }
    function openDiagnosticReportLocation() { record("openDiagnosticReportLocation") }
    function signOutRequested() { record("signOutRequested"); openSignOutConfirmationPage() }
    function signOutConfirmed() { record("signOutConfirmed") }
    function signOutAborted() { record("signOutAborted"); signOutConfirmationPageAborted() }
    function launchBrannorIDAccountURL() { record("launchBrannorIDAccountURL") }
    function createBrannorIDClicked() { record("createBrannorIDClicked") }
    function checkFileExists(filename) { return false }
    function warningPageDismissed(kind) { record("warningPageDismissed", kind) }
    function getPlatformString() { return "linux" }
    function retryPendingConsumes() { record("retryPendingConsumes") }
    function cancelInstallationPage() { record("cancelInstallationPage") }
    function windowClosing() { record("windowClosing") }
}
