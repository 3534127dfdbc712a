#pragma once

#include <QFont>
#include <QList>

namespace ovrin {

// The fonts the window's first frame sets its texts in: the menu bar's
// titles, the side menu and the first screen, for a page `pageWidth` pixels
// wide (the page sizes its texts in vw, a hundredth of its width).
//
// Loading a font for a size takes fontconfig a while, and a text loads its
// font as it is made; the window loads these while the engine is still
// loading its types, so that the first frame's texts find them loaded. A
// font missing from the list costs that time again when its text is made;
// the start test checks the list against the fonts the first frame uses.
QList<QFont> firstFrameFonts(int pageWidth);

// Loads `font` for this thread, with what laying a text out needs.
void loadFont(const QFont &font);

} // namespace ovrin
