import QtQuick
import App.Accessibility

// A text that a screen reader reads as drawn: a label named with the text
// (also in its text interface), in the place the text has among its
// neighbours. `readAs` replaces what is read where the drawn text alone
// would not stand on its own.
Text {
    id: label
    property string readAs: text
    AccessibleNode {
        anchors.fill: parent
        Accessible.ignored: label.readAs.length === 0
        name: label.readAs
        Accessible.name: name
    }
}
