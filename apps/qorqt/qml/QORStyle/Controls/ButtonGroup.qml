import QtQuick.Templates as T

T.ButtonGroup {}
