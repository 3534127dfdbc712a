#include "firstframefonts.h"

#include "pagefont.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <cmath>

namespace ovrin {

namespace {

// A text style of the first frame: its size in vw (Style.px) or in pixels.
struct TextStyle
{
    qreal vw = 0;
    int px = 0;
    QFont::Weight weight = QFont::Normal;
    bool pageFamily = true; // the page's family, or the system's (the menu bar)
};

// The menu bar's titles, the side menu and the Work Item screen.
constexpr TextStyle kFirstFrameStyles[] = {
    {0.97, 0, QFont::Normal}, // the side menu, panels' texts, text buttons
    {0.97, 0, QFont::Bold}, // panels' titles, gauges' captions, the GPU bar
    {1.61, 0, QFont::Bold}, // the heading, the Start button
    {1.85, 0, QFont::Bold}, // the panels' figures
    {2.1, 0, QFont::Normal}, // the rate
    {0, 16, QFont::Normal}, // the work mode's tabs
    {0, 13, QFont::Normal, false}, // the menu bar's titles
};

} // namespace

QList<QFont> firstFrameFonts(int pageWidth)
{
    const qreal vw = pageWidth / 100.0;
    QList<QFont> fonts;
    auto add = [&fonts](const TextStyle &style, int px) {
        if (px < 1)
            return;
        QFont font = style.pageFamily ? QFont(kPageFonts.first()) : QGuiApplication::font();
        font.setPixelSize(px);
        font.setWeight(style.weight);
        if (!fonts.contains(font))
            fonts.append(font);
    };
    for (const TextStyle &style : kFirstFrameStyles) {
        if (style.px > 0) {
            add(style, style.px);
            continue;
        }
        // A size in vw reaches a text's font rounded, or cut to the whole
        // pixel when it passes through a number property first.
        const qreal exact = style.vw * vw;
        add(style, int(std::lround(exact)));
        add(style, int(exact));
    }
    return fonts;
}

void loadFont(const QFont &font)
{
    // Laying a line out loads the font and its shaper, as a text's first layout does.
    QTextLayout layout(QStringLiteral("0"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

} // namespace ovrin
