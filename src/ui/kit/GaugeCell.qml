import QtQuick
import App.Layout

// A cell of a gauge grid holding one gauge tile at its left edge. The tile is
// at most 6.69vw wide, so its captions stay centred under the ring however
// wide the cell is.
Item {
    id: cell
    Grid24.span: 8
    property alias value: tile.value
    property alias color: tile.color
    property alias unit: tile.unit
    property alias caption1: tile.caption1
    property alias caption2: tile.caption2
    property alias accessibleLabel: tile.accessibleLabel
    property alias replayKey: tile.replayKey
    readonly property alias tile: tile
    height: tile.height
    // The tile raises itself while its tooltip shows; the cell carries that
    // up, so the tooltip lies over the neighbouring cells too.
    z: tile.z
    GaugeTile {
        id: tile
        width: Math.min(implicitWidth, cell.width)
        height: implicitHeight
    }
}
