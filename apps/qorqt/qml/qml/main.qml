import QtQuick
import QtQuick.Controls
import QORStyle.Controls as QOR
import AppEnums 1.0

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    minimumWidth: 882
    minimumHeight: 590
    width: 882
    height: 590
    visible: true
    title: "Qorvane"

    readonly property var warningPageNames: getPriorityOrderedListOfWarningPageNames()
    property alias stackView: stack

    function getPriorityOrderedListOfWarningPageNames() {
        return ["NoInternetPage", "ShutdownPage", "MinimumVersionPage"]
    }

    function topPageName() {
        return stack.currentItem && stack.currentItem.name !== undefined ? stack.currentItem.name : ""
    }

    function stackNames() {
        var names = []
        for (var i = stack.depth - 1; i >= 0; --i) {
            var page = stack.get(i, StackView.DontLoad)
            names.push(page && page.name !== undefined ? page.name : "")
        }
        return names
    }

    function dumpStackView() {
        console.info("Current stack: " + stackNames().join(" | "))
    }

    function pushToStackView(page, transition, properties) {
        var line = "*** pushing page: " + page
        if (properties) {
            line += " properties: "
            for (var key in properties)
                line += key + " : " + properties[key] + ", "
        }
        console.info(line)
        var item = stack.push(page, properties ? properties : {},
                              transition === undefined ? StackView.PushTransition : transition)
        dumpStackView()
        return item
    }

    function replaceTopPageInStackView(page) {
        console.info("*** replacing top page: " + page)
        var item = stack.replace(page)
        dumpStackView()
        return item
    }

    function findStackViewPage(name) {
        for (var i = stack.depth - 1; i >= 0; --i) {
            var page = stack.get(i, StackView.DontLoad)
            if (page && page.name === name)
                return page
        }
        return null
    }

    function popStackViewBackToPage(name) {
        console.info("*** popStackViewBackToPage: " + name + ". Current top: " + topPageName())
        var page = findStackViewPage(name)
        if (page) {
            stack.pop(page)
            dumpStackView()
            return true
        }
        console.info("Unable to find page in stackview")
        return false
    }

    function popBackToHomePage() {
        console.info("*** popBackToHomePage")
        stack.pop(stack.get(0))
        dumpStackView()
    }

    function popBackOnePage() {
        console.info("*** popBackOnePage. Current top: " + topPageName())
        stack.pop()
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

    function resetPendingPageRequest(page, dismissed) {
        if (page === "NoInternetPage")
            mediator.pendingNoInternetPageRequest = false
        else if (page === "ShutdownPage")
            mediator.pendingShutdownPageRequest = false
        else if (page === "MinimumVersionPage")
            mediator.pendingMinimumVersionWarning = false
    }

    function updateHollinNotificationPage(currentPageAboutToClose) {
        var current = topPageName()
        console.info("current page: " + current)
        var pending = ""
        if (mediator.pendingNoInternetPageRequest)
            pending = "NoInternetPage"
        if (mediator.pendingShutdownPageRequest)
            pending = "ShutdownPage"
        if (mediator.pendingMinimumVersionWarning)
            pending = "MinimumVersionPage"
        if (pending === current || pending === "")
            return false
        if (currentPageAboutToClose) {
            var below = stack.depth > 1 ? stack.get(stack.depth - 2, StackView.DontLoad) : null
            if (below && below.name === pending)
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

    function closeWarningPage(dismissed) {
        resetPendingPageRequest(topPageName(), dismissed)
        if (updateHollinNotificationPage(true))
            return
        if (isSignedIn()) {
            console.info("going back to home page")
            popBackAPageAvoidingNowIrrelevantPages()
        } else if (topPageName() !== "LoginPage") {
            pushLoginPageToNextStackLevel()
        }
    }

    function popResolvedWarningPage() {
        closeWarningPage(false)
    }

    function dismissCurrentPage() {
        var current = topPageName()
        var kind = DismissedNotificationQML.NoInternet
        if (current === "MinimumVersionPage")
            kind = DismissedNotificationQML.MinimumVersion
        else if (current === "ShutdownPage")
            kind = DismissedNotificationQML.Shutdown
        closeWarningPage(true)
        mediator.warningPageDismissed(kind)
    }

    function popBackAPageAvoidingNowIrrelevantPages() {
        console.info("*** popBackAPageAvoidingNowIrrelevantPages")
        var i = stack.depth - 1
        if (i <= 0)
            return
        var target = i - 1
        if (isSignedIn() && stack.get(target).name === "LoginPage" && i > 1)
            target -= 1
        if (target > 0 && stack.get(target).name === "LoadingPage" && i > 1)
            target -= 1
        var next = stack.get(target)
        console.info("*** popBackAPage, nextItem: " + next.name)
        stack.pop(next)
        dumpStackView()
    }

    function switchToHomePageOrLoginPage() {
        console.info("switchToHomePageOrLoginPage")
        if (isSignedIn())
            popBackToHomePage()
        else if (topPageName() !== "LoginPage")
            pushLoginPageToNextStackLevel()
    }

    function bringToFront() {
        root.raise()
        root.requestActivate()
    }

    onClosing: function(close) {
        if (mediator.canQuit) {
            mediator.windowClosing()
            close.accepted = true
        } else {
            console.info("Can't quit during operation")
            close.accepted = false
        }
    }

    Connections {
        target: mediator

        // The signal carries the new value; reading the property works for every sender.
        function onLoggedInChanged() {
            var loggedIn = mediator.loggedIn
            console.info("Received logged in change: " + loggedIn)
            if (loggedIn)
                updateHollinNotificationPage(false)
            var current = topPageName()
            if (!isWarningPage(current)) {
                console.info("Nevertheless going to something else: " + current)
                switchToHomePageOrLoginPage()
            }
            bringToFront()
        }

        function onLoginInProgress() {
            console.info("Received login in progress: popping login page")
            if (!popStackViewBackToPage("LoadingPage"))
                pushToStackView("LoadingPage.qml")
        }

        function onNotificationPropertiesChanged() {
            console.info("Received notification properties changed")
            if (updateHollinNotificationPage(false))
                bringToFront()
        }

        function onOpenDiagnosticReportSuccessPage(fileName) {
            console.info("Received open diagnostic report success page request")
            if (topPageName() !== "DiagnosticReportSuccessPage") {
                var page = pushToStackView("DiagnosticReportSuccessPage.qml")
                if (page)
                    page.fileName = fileName
            }
        }

        function onOpenSignOutConfirmationPage() {
            console.info("Received open signout confirmation page request")
            if (mediator.loggedIn && topPageName() !== "LogoutPage")
                pushToStackView("LogoutPage.qml")
        }

        function onSignOutConfirmationPageAborted() {
            console.info("Received signout confirmation page aborted")
            switchToHomePageOrLoginPage()
        }

        function onErrorConnectingToHollin() {
            console.info("Main.qml: error connecting to Hollin")
            bringToFront()
            if (topPageName() !== "HOLNConnectionErrorPage")
                pushToStackView("HOLNConnectionErrorPage.qml")
        }

        // Linked again after the link failed: the pages below the error page take over, and the
        // state that comes with the answer moves on from there.
        function onConnectedToHollin() {
            var i = 0
            while (i < stack.depth && stack.get(i, StackView.DontLoad).name !== "HOLNConnectionErrorPage")
                ++i
            if (i === 0 || i >= stack.depth)
                return
            console.info("Main.qml: connected to Hollin again")
            stack.pop(stack.get(i - 1, StackView.DontLoad), StackView.Immediate)
            dumpStackView()
        }
    }

    QOR.StackView {
        id: stack
        objectName: "stackView"
        anchors.fill: parent
        initialItem: "HomePage.qml"

        Component.onCompleted: {
            console.info("Component completed. Initial page is HomePage.qml")
            stack.push("LoadingPage.qml", {}, StackView.Immediate)
        }
    }
}
