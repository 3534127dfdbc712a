import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import App.Update

// The update check over the main window: its yes/no questions as a modal
// dialog, and a small progress line while the update downloads, verifies and
// installs.
Item {
    id: root
    required property UpdateController controller
    readonly property alias question: question
    readonly property alias progressLine: progressLine
    anchors.fill: parent
    z: 1000

    Dialog {
        id: question
        objectName: "updateQuestion"
        // The question this dialog shows; an answer always names it, so a
        // late close can never answer the next question.
        property int shownId: 0
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 40 : 520, 520)
        modal: true
        closePolicy: Popup.CloseOnEscape
        visible: root.controller.questionOpen
        title: root.controller.questionTitle

        onAboutToShow: shownId = root.controller.questionId
        // Escape counts as no; after a button it changes nothing.
        onClosed: root.controller.answer(shownId, false)

        contentItem: Label {
            objectName: "updateQuestionText"
            text: root.controller.questionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        // The button roles are one enumeration, which Dialog and
        // DialogButtonBox both take from the platform's dialog helper; only
        // Dialog's carries it in the type information the QML tools read.
        footer: DialogButtonBox {
            Button {
                objectName: "updateYes"
                text: "Yes"
                DialogButtonBox.buttonRole: Dialog.YesRole
                onClicked: root.controller.answer(question.shownId, true)
                function accessiblePressAction() { clicked() }
            }
            Button {
                objectName: "updateNo"
                text: "No"
                DialogButtonBox.buttonRole: Dialog.NoRole
                onClicked: root.controller.answer(question.shownId, false)
                function accessiblePressAction() { clicked() }
            }
        }
    }

    Pane {
        id: progressLine
        objectName: "updateProgress"
        visible: root.controller.busy
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        width: 320
        padding: 10

        ColumnLayout {
            anchors.fill: parent
            spacing: 6
            Label {
                objectName: "updateStatus"
                Layout.fillWidth: true
                text: root.controller.statusText
                elide: Text.ElideRight
            }
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 1
                value: Math.max(0, root.controller.progress)
                indeterminate: root.controller.progress < 0
            }
        }
    }
}
