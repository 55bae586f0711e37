import QtQuick
import QORStyle.Controls as QOR

QOR.Page {
    QOR.LargeLabel {
        anchors.centerIn: parent
        text: qsTr("Loading, please wait...")
    }
}
