import QtQuick
import QtTest

MainWindowTestCase {
    name: "Pages"

    function showShutdownPage(clients, quitAndInstall) {
        mediator.signIn("ann@example.com", "Ann Example")
        mediator.clientsToClose = clients
        mediator.anyClientsToClose = clients.length > 0
        mediator.shutDownVelkClientsOnUpdate = quitAndInstall
        mediator.applicationNameToUpdate = "Painter <b>Pro</b>"
        mediator.pendingShutdownPageRequest = true
        mediator.notificationPropertiesChanged()
        compare(topPage().name, "ShutdownPage")
    }

    function test_shutdown_buttons_data() {
        return [
            { tag: "programs to close", clients: ["Painter", "Writer"], quit: true,
              enabled: false, cancelVisible: true, text: "Quit & Install Update" },
            { tag: "none left, quit and install", clients: [], quit: true,
              enabled: true, cancelVisible: true, text: "Quit & Install Update" },
            { tag: "none left, installed automatically", clients: [], quit: false,
              enabled: true, cancelVisible: false, text: "OK" }
        ]
    }

    function test_shutdown_buttons(data) {
        showShutdownPage(data.clients, data.quit)
        compare(child("updateButton").enabled, data.enabled)
        compare(child("cancelUpdateButton").visible, data.cancelVisible)
        compare(child("updateButton").text, data.text)
        compare(child("clientsToClose").count, data.clients.length)
    }

    function test_outside_texts_are_shown_not_interpreted() {
        showShutdownPage(["<img src=\"http://127.0.0.1:9/x.png\">"], true)
        var intro = child("shutdownIntro").text
        verify(intro.indexOf("<strong>Painter &lt;b&gt;Pro&lt;/b&gt;</strong>") >= 0, intro)
        mediator.pendingShutdownPageRequest = false
        mediator.email = "<img src=x>@example.com"
        win.popBackToHomePage()
        var signedIn = findChild(topPage(), "signedInLabel").text
        verify(signedIn.indexOf("&lt;img src=x&gt;@example.com") >= 0, signedIn)
    }

    function test_minimum_version_page_names_the_product_once() {
        mediator.signIn("ann@example.com", "Ann Example")
        mediator.minimumVersionWarningAppName = "Painter & Co"
        mediator.pendingMinimumVersionWarning = true
        mediator.notificationPropertiesChanged()
        var text = child("minimumVersionText").text
        verify(text.indexOf("<strong>Painter &amp; Co</strong>") >= 0, text)
        mediator.minimumVersionWarningAppName = "Other"
        compare(child("minimumVersionText").text, text)
    }

    function test_version_label_shows_the_mediator_text() {
        mediator.versionNumber = "1.8.1.1383-staging"
        mediator.loggedInChanged()
        compare(child("lowerPanelVersion").text, "1.8.1.1383-staging")
    }

    function test_support_link_of_the_connection_error_page() {
        mediator.redirectProviderURL = "https://redirect.example.com"
        mediator.errorConnectingToHollin()
        var text = child("supportLabel").text
        verify(text.indexOf("href=\"https://redirect.example.com/qor-contact-support?lang=EN\"") >= 0, text)
    }

    // The number of pixels of the item's area whose colour passes the test.
    function countPixels(page, item, test) {
        var image = grabImage(page)
        var origin = item.mapToItem(page, 0, 0)
        var count = 0
        for (var x = Math.max(0, origin.x); x < Math.min(page.width, origin.x + item.width); ++x)
            for (var y = Math.max(0, origin.y); y < Math.min(page.height, origin.y + item.height); ++y)
                if (test(image.pixel(x, y)))
                    ++count
        return count
    }

    function test_links_in_the_text_colour() {
        mediator.errorConnectingToHollin()
        var label = child("supportLabel")
        verify(label.text.indexOf("Brannor Support</a>") >= 0, label.text)
        wait(50)
        verify(countPixels(topPage(), label, function(c) { return c.r > 0.9 && c.g > 0.9 && c.b > 0.9 }) > 100)
        compare(countPixels(topPage(), label, function(c) { return c.b > c.r + 0.3 && c.b > c.g + 0.3 }), 0)
    }

    function test_user_menu_while_signed_out() {
        mediator.loggedInChanged()
        mouseClick(child("userIcon"))
        var menuAccount = findChild(topPage(), "userMenuAccount")
        var menuSignOut = findChild(topPage(), "userMenuSignOut")
        var menuReport = findChild(topPage(), "userMenuDiagnostic")
        tryVerify(function() { return menuReport.visible })
        verify(!menuAccount.visible)
        verify(!menuSignOut.visible)
        mouseClick(menuReport)
        compare(mediator.calls, ["createDiagnosticReport:true"])
    }

    function test_user_menu_edge_line_over_its_items() {
        mediator.signIn("ann@example.com", "Ann Example")
        mediator.loggedInChanged()
        mouseClick(child("userIcon"))
        var menu = findChild(topPage(), "userMenu")
        tryVerify(function() { return menu.opened && menu.opacity === 1 })
        var popupItem = menu.contentItem.parent
        var image = grabImage(popupItem)
        var line = Qt.color("#6B6B6B")
        var rows = [5, popupItem.height / 2]
        for (var name of ["userMenuAccount", "userMenuDiagnostic", "userMenuSignOut"]) {
            var item = findChild(topPage(), name)
            rows.push(item.mapToItem(popupItem, 0, item.height / 2).y)
        }
        for (var y of rows) {
            fuzzyCompare(image.pixel(0, y), line, 0.01, "left edge at y " + y)
            verify(!Qt.colorEqual(image.pixel(1, y), line), "the line is 1 px wide")
        }
    }

    function colourAt(image, x, y) {
        return String(image.pixel(x, y))
    }

    function test_page_colours() {
        mediator.loggedInChanged()
        var page = topPage()
        compare(page.name, "LoginPage")
        wait(50)
        var image = grabImage(page)
        fuzzyCompare(image.pixel(4, 120), Qt.color("#31323E"), 0.01)
        fuzzyCompare(image.pixel(page.width / 2, page.height - 3), Qt.color("#1A1B2B"), 0.01)
        var button = child("signInButton")
        var centre = button.mapToItem(page, 4, button.height / 2)
        fuzzyCompare(image.pixel(centre.x, centre.y), Qt.color("#0B5CA3"), 0.01)
    }
}
