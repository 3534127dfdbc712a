#pragma once

// What a window draws: its visible items, walked once from the content item
// down, each with what decides its cost in the first frame (a text's string,
// pixel size, weight and family; a rectangle's colour, radius, border and
// gradient; a picture's size). bench_startup_client walks the real window at
// the frame that first shows the Work Item screen; bench_startup_floor walks
// its own window at its first frame; both print the same counts, so
// bench_startup sees when the floor no longer matches the screen.
//
// An item is drawn when it and every item above it are visible with an
// opacity above zero; an item that is not drawn hides its whole subtree,
// as the scene graph does. Items of no drawing kind of their own (layouts,
// positioners, mouse areas) are counted as plain items: each is still made,
// laid out and visited in every frame.

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace ovrin::bench {

enum class DrawnKind { Text, Rectangle, Picture, Painted, Plain };

inline const char *drawnKindName(DrawnKind kind)
{
    switch (kind) {
    case DrawnKind::Text:
        return "texts";
    case DrawnKind::Rectangle:
        return "rectangles";
    case DrawnKind::Picture:
        return "pictures";
    case DrawnKind::Painted:
        return "painted";
    case DrawnKind::Plain:
        break;
    }
    return "plain";
}

inline DrawnKind drawnKindOf(const QQuickItem *item)
{
    // Text fields and edits are texts too: they lay out and draw glyphs.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return DrawnKind::Text;
    if (item->inherits("QQuickRectangle"))
        return DrawnKind::Rectangle;
    if (item->inherits("QQuickImageBase"))
        return DrawnKind::Picture;
    if (item->inherits("QQuickPaintedItem"))
        return DrawnKind::Painted;
    return DrawnKind::Plain;
}

// Calls `visit` for every drawn item below `root` (root excluded), parents
// before children, children in their stacking order.
inline void forEachDrawnItem(QQuickItem *root, const std::function<void(QQuickItem *, int depth)> &visit)
{
    std::function<void(QQuickItem *, int)> walk = [&](QQuickItem *parent, int depth) {
        for (QQuickItem *child : parent->childItems()) {
            if (!child->isVisible() || child->opacity() <= 0)
                continue;
            visit(child, depth);
            walk(child, depth + 1);
        }
    };
    walk(root, 0);
}

struct DrawnCounts
{
    std::map<DrawnKind, int> byKind;
    int total = 0;
    int textChars = 0; // the characters of every drawn text
};

inline DrawnCounts countDrawnItems(QQuickItem *root)
{
    DrawnCounts counts;
    forEachDrawnItem(root, [&counts](QQuickItem *item, int) {
        const DrawnKind kind = drawnKindOf(item);
        ++counts.byKind[kind];
        ++counts.total;
        if (kind == DrawnKind::Text)
            counts.textChars += int(item->property("text").toString().size());
    });
    return counts;
}

// Prints `<prefix>_<kind>: N` for every kind, `<prefix>_items: N` and
// `<prefix>_text_chars: N`.
inline void printDrawnCounts(const char *prefix, const DrawnCounts &counts)
{
    for (DrawnKind kind :
         {DrawnKind::Text, DrawnKind::Rectangle, DrawnKind::Picture, DrawnKind::Painted, DrawnKind::Plain}) {
        const auto found = counts.byKind.find(kind);
        std::printf("%s_%s: %d\n", prefix, drawnKindName(kind), found == counts.byKind.end() ? 0 : found->second);
    }
    std::printf("%s_items: %d\n%s_text_chars: %d\n", prefix, counts.total, prefix, counts.textChars);
}

} // namespace ovrin::bench
