import QtQuick
import App.Style

// A plain button with round ends (radius 4.03vw): "Back", "Update", "Reset",
// "Done", "Withdraw". Sizes default to the settings row's buttons.
PlainButton {
    implicitWidth: Style.px(6.45)
    implicitHeight: Style.px(2.58)
    radius: Style.px(4.03)
    fontSize: Style.px(1.13)
}
