pragma Singleton
import QtQuick

QtObject {
    // %1 is the support URL.
    readonly property string diagnosticReportSupportString: qsTr("If the problem persists, you can create a diagnostic report to send to <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.")
}
