import QtQuick
import QtQuick.Templates as T
import QORStyle.Themes

// A speech bubble whose arrow points at a place of the window.
T.Popup {
    id: informer

    property string text: ""
    property color color: Theme.colours.informerColor
    property real absArrowPosX: 200
    property real absArrowPosY: 200
    property bool up: true
    property bool autoClose: true
    property int autoCloseDuration: 5000

    readonly property int cornerRadius: 20
    readonly property int innerMargin: 10
    readonly property int outerMargin: 10
    readonly property int arrowHeight: 16
    readonly property int arrowWidth: 16
    readonly property real windowWidth: parent ? parent.width : 882

    readonly property real bubbleWidth: label.implicitWidth + 2 * innerMargin
    readonly property real bubbleHeight: label.implicitHeight + 2 * innerMargin
    readonly property real bubbleX: placeX(absArrowPosX, windowWidth, bubbleWidth)
    readonly property real arrowX: placeArrow(absArrowPosX - bubbleX, bubbleWidth)

    function placeX(pointX, winWidth, w) {
        if (pointX < winWidth / 2)
            return Math.max(pointX - (w - w / 1.618), outerMargin)
        return Math.min(pointX - w / 1.618, winWidth - outerMargin - w)
    }

    function placeArrow(localX, w) {
        return Math.min(Math.max(localX, cornerRadius + 8), w - cornerRadius - 8)
    }

    parent: T.Overlay.overlay
    modal: false
    focus: false
    padding: 0
    x: bubbleX
    y: up ? absArrowPosY : absArrowPosY - height
    width: bubbleWidth
    height: bubbleHeight + arrowHeight
    closePolicy: autoClose ? (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside) : T.Popup.NoAutoClose

    enter: Transition { NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: 150 } }

    // Popup's own open() does nothing while the bubble shows; the deadline counts from the last call.
    function open() {
        if (autoClose && visible)
            closeTimer.restart()
        visible = true
    }

    onAboutToShow: if (autoClose) closeTimer.restart()
    onClosed: closeTimer.stop()

    Timer {
        id: closeTimer
        interval: informer.autoCloseDuration
        onTriggered: informer.close()
    }

    background: Item {
        Canvas {
            id: arrow
            width: informer.arrowWidth
            height: informer.arrowHeight
            x: informer.arrowX - width / 2
            y: informer.up ? 0 : informer.bubbleHeight
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = informer.color
                ctx.beginPath()
                if (informer.up) {
                    ctx.moveTo(0, height); ctx.lineTo(width / 2, 0); ctx.lineTo(width, height)
                } else {
                    ctx.moveTo(0, 0); ctx.lineTo(width / 2, height); ctx.lineTo(width, 0)
                }
                ctx.closePath()
                ctx.fill()
            }
            Connections {
                target: informer
                function onUpChanged() { arrow.requestPaint() }
                function onColorChanged() { arrow.requestPaint() }
            }
        }
        Rectangle {
            y: informer.up ? informer.arrowHeight : 0
            width: informer.bubbleWidth
            height: informer.bubbleHeight
            radius: informer.cornerRadius
            color: informer.color
        }
    }

    contentItem: Item {
        Text {
            id: label
            x: informer.innerMargin
            y: (informer.up ? informer.arrowHeight : 0) + informer.innerMargin
            text: informer.text
            textFormat: Text.PlainText
            font.family: Theme.sizeConstants.uiFontFamily
            font.pixelSize: 16
            color: "#000000"
        }
    }
}
