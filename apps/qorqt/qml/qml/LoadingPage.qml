import QtQuick

LoadingPageForm {
    readonly property string name: "LoadingPage"
}
