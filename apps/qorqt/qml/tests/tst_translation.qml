import QtQuick
import QtTest

MainWindowTestCase {
    name: "Translation"

    function test_login_page_in_german() {
        mediator.loggedInChanged()
        compare(child("signInButton").text, "Anmelden...")
    }
}
