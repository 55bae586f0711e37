import QtQuick
import QtTest

// The column of every page in the language of the run: each of its parts centred on the page and
// inside it, no text wider than its item (a long header wraps instead of widening the column).
MainWindowTestCase {
    name: "Layout"

    function signedIn() { mediator.signIn("ann.example@example.com", "Ann Example") }

    function raise(request) {
        mediator[request] = true
        mediator.notificationPropertiesChanged()
    }

    function test_page_column_centred_data() {
        return [
            { tag: "LoginPage", show: function() { mediator.loggedInChanged() } },
            { tag: "LogoutPage", show: function() { signedIn(); mediator.signOutRequested() } },
            { tag: "NoInternetPage", show: function() {
                signedIn(); mediator.connectedToInternet = false; raise("pendingNoInternetPageRequest") } },
            { tag: "ShutdownPage", show: function() {
                signedIn()
                mediator.clientsToClose = ["Painter", "Writer"]
                mediator.anyClientsToClose = true
                mediator.applicationNameToUpdate = "Painter Suite"
                raise("pendingShutdownPageRequest") } },
            { tag: "MinimumVersionPage", show: function() {
                signedIn(); mediator.minimumVersionWarningAppName = "Painter Suite"; raise("pendingMinimumVersionWarning") } },
            { tag: "HOLNConnectionErrorPage", show: function() { mediator.errorConnectingToHollin() } },
            { tag: "DiagnosticReportSuccessPage", show: function() {
                signedIn(); mediator.openDiagnosticReportSuccessPage("Brannor-Qorvane-Diagnostics_20261219T101500.zip") } }
        ]
    }

    function pageColumn(page) {
        for (var i = 0; i < page.contentItem.children.length; ++i) {
            var item = page.contentItem.children[i]
            if (String(item).indexOf("ColumnLayout") >= 0)
                return item
        }
        return null
    }

    function test_page_column_centred(data) {
        data.show()
        var page = topPage()
        compare(page.name, data.tag)
        var column = pageColumn(page)
        verify(column !== null, "no column on " + page.name)
        var parts = 0
        for (var i = 0; i < column.children.length; ++i) {
            var part = column.children[i]
            if (!part.visible || part.width === 0)
                continue
            ++parts
            var left = part.mapToItem(page, 0, 0).x
            var bottom = part.mapToItem(page, 0, part.height).y
            var what = page.name + " part " + i + " (" + (part.text !== undefined ? part.text : part) + ")"
            verify(left >= 0 && left + part.width <= page.width, what + " leaves the page: " + left + " + " + part.width)
            verify(bottom <= page.height, what + " ends below the page: " + bottom)
            verify(Math.abs(left + part.width / 2 - page.width / 2) <= 1,
                   what + " is off centre: " + left + " + " + part.width + " on " + page.width)
            if (part.contentWidth !== undefined && part.wrapMode !== undefined)
                verify(part.contentWidth <= part.width + 1, what + " is wider than its item: " + part.contentWidth)
        }
        verify(parts >= 2)
    }
}
