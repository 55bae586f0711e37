import QtQuick
import QtQuick.Controls
import AppEnums 1.0

// The main window and its page stack. Until the pages exist, every page is a placeholder that
// carries the page's name, so the navigation the mediator drives can already run.
ApplicationWindow {
    id: mainWindow
    minimumWidth: 882
    minimumHeight: 590
    height: 590
    visible: true
    title: "Qorvane"

    readonly property var warningPageNames: ["NoInternetPage", "ShutdownPage", "MinimumVersionPage"]

    Component {
        id: placeholderPage
        Page {
            id: page
            property string name: ""
            Label {
                anchors.centerIn: parent
                text: page.name
            }
        }
    }

    function pageName(page) {
        return page.replace(".qml", "")
    }

    function topName() {
        return stackView.currentItem ? stackView.currentItem.name : ""
    }

    function dumpStackView() {
        var names = []
        for (var i = stackView.depth - 1; i >= 0; --i)
            names.push(stackView.get(i, StackView.ForceLoad).name)
        console.info("Current stack: " + names.join(" | "))
    }

    function pushToStackView(page) {
        console.info("*** pushing page: " + page)
        stackView.push(placeholderPage, {"name": pageName(page)})
        dumpStackView()
    }

    function replaceTopPageInStackView(page) {
        console.info("*** replacing top page: " + page)
        stackView.replace(placeholderPage, {"name": pageName(page)})
        dumpStackView()
    }

    function findStackViewPage(name) {
        for (var i = stackView.depth - 1; i >= 0; --i) {
            var item = stackView.get(i, StackView.ForceLoad)
            if (item.name === name)
                return item
        }
        return null
    }

    function popStackViewBackToPage(name) {
        console.info("*** popStackViewBackToPage: " + name + ". Current top: " + topName())
        var item = findStackViewPage(name)
        if (item === null) {
            console.info("Unable to find page in stackview")
            return false
        }
        stackView.pop(item)
        dumpStackView()
        return true
    }

    function popBackToHomePage() {
        console.info("*** popBackToHomePage")
        stackView.pop(null)
        dumpStackView()
    }

    function pushLoginPageToNextStackLevel() {
        console.info("*** pushLoginPageToNextStackLevel")
        pushToStackView("LoginPage.qml")
    }

    function isSignedIn() {
        return mediator.loggedInState !== LoggedInStateQML.Initial
    }

    function isWarningPage(name) {
        return warningPageNames.indexOf(name) >= 0
    }

    function canSwitchToGivenWarningPage(current, next) {
        if (current === next)
            return false
        if (!isWarningPage(current))
            return true
        return !isWarningPage(next) || warningPageNames.indexOf(next) > warningPageNames.indexOf(current)
    }

    function updateHollinNotificationPage(currentPageAboutToClose) {
        var current = topName()
        console.info("current page: " + current)
        var pending = ""
        if (mediator.pendingNoInternetPageRequest)
            pending = "NoInternetPage"
        if (mediator.pendingShutdownPageRequest)
            pending = "ShutdownPage"
        if (mediator.pendingMinimumVersionWarning)
            pending = "MinimumVersionPage"
        if (pending === "" || pending === current)
            return false
        if (currentPageAboutToClose) {
            if (stackView.depth > 1 && stackView.get(stackView.depth - 2, StackView.ForceLoad).name === pending)
                return false
            replaceTopPageInStackView(pending + ".qml")
            return true
        }
        if (canSwitchToGivenWarningPage(current, pending)) {
            pushToStackView(pending + ".qml")
            return true
        }
        return false
    }

    function switchToHomePageOrLoginPage() {
        console.info("switchToHomePageOrLoginPage")
        if (isSignedIn())
            popBackToHomePage()
        else if (topName() !== "LoginPage")
            pushLoginPageToNextStackLevel()
    }

    function raiseWindow() {
        mainWindow.raise()
        mainWindow.requestActivate()
    }

    onClosing: function(close) {
        if (mediator.canQuit) {
            mediator.windowClosing()
        } else {
            close.accepted = false
            console.info("Can't quit during operation")
        }
    }

    Connections {
        target: mediator
        function onLoggedInChanged(loggedIn) {
            console.info("Received logged in change: " + loggedIn)
            if (loggedIn)
                updateHollinNotificationPage(false)
            if (!isWarningPage(topName())) {
                console.info("Nevertheless going to something else: " + topName())
                switchToHomePageOrLoginPage()
            }
            raiseWindow()
        }
        function onLoginInProgress() {
            console.info("Received login in progress: popping login page")
            if (!popStackViewBackToPage("LoadingPage"))
                pushToStackView("LoadingPage.qml")
        }
        function onNotificationPropertiesChanged() {
            console.info("Received notification properties changed")
            if (updateHollinNotificationPage(false))
                raiseWindow()
        }
        function onErrorConnectingToHollin() {
            console.info("Main.qml: error connecting to Hollin")
            raiseWindow()
            pushToStackView("HOLNConnectionErrorPage.qml")
        }
    }

    StackView {
        id: stackView
        anchors.fill: parent
        Component.onCompleted: {
            push(placeholderPage, {"name": "HomePage"}, StackView.Immediate)
            console.info("Component completed. Initial page is HomePage.qml")
            push(placeholderPage, {"name": "LoadingPage"}, StackView.Immediate)
        }
    }
}
