import QtQuick
import App.Style

// Page text: the page's font, white unless given another colour, on a line
// 1.6 times its size with the glyphs centred in it (as a browser places a
// line of text). `size` is the font's pixel size.
Text {
    property real size: Style.px(0.97)
    property real lineFactor: 1.6
    height: size * lineFactor
    verticalAlignment: Text.AlignVCenter
    color: Style.text
    font.family: Style.fontFamily
    font.pixelSize: size
}
