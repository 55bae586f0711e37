import QtQuick
import QtTest

// Loads the app's main.qml afresh for each test, with the recording mediator reset.
TestCase {
    id: testCase
    property var win: null
    when: true

    function init() {
        mediator.reset()
        var component = Qt.createComponent("qrc:/qml/main.qml")
        verify(component.status === Component.Ready, component.errorString())
        win = createTemporaryObject(component, null)
        verify(win !== null)
        settle()
    }

    function settle() {
        tryVerify(function() { return !win.stackView.busy }, 10000)
    }

    function stack() {
        settle()
        return win.stackNames().join(" | ")
    }

    function topPage() {
        settle()
        return win.stackView.currentItem
    }

    function child(name) {
        var found = findChild(topPage(), name)
        verify(found !== null, "no item " + name + " on " + topPage().name)
        return found
    }
}
