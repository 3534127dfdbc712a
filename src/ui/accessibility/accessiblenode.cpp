/*
 * Presents AccessibleNode items to screen readers. The first node constructed registers
 * nodeFactory with Qt, which later calls it to wrap a node in a NodeInterface. That wrapper keeps
 * no state of its own: names, values and states are read from the node at the moment they are
 * asked for. The setters therefore store the new value first, then emit the property signal, and
 * those that announce a change call notify() last, so a client that queries in response already
 * finds the new value.
 */
#include "accessiblenode.h"

#include <QAccessibleObject>
#include <QQuickWindow>

namespace ovrin {

namespace {

// The description of one node: a leaf of the tree, whose parent is the
// nearest item above it that the accessibility layer describes.
class NodeInterface : public QAccessibleObject,
                      public QAccessibleValueInterface,
                      public QAccessibleTextInterface,
                      public QAccessibleActionInterface
{
public:
    explicit NodeInterface(AccessibleNode *node) : QAccessibleObject(node) {}

    // The unchecked cast rests on nodeFactory, which wraps nothing but an AccessibleNode.
    AccessibleNode *node() const { return static_cast<AccessibleNode *>(object()); }

    QAccessibleInterface *parent() const override
    {
        QQuickItem *item = node()->parentItem();
        QQuickWindow *window = node()->window();
        while (item) {
            // The window stands in for its content item in the accessible tree, so the climb ends
            // here with the window's own interface.
            if (window && item == window->contentItem())
                return QAccessible::queryAccessibleInterface(window);
            // Items nobody made accessible get no interface: skip them.
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item))
                return iface;
            item = item->parentItem();
        }
        // The parent chain ran out without an answer; a node that is in no window has no
        // accessible parent.
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QWindow *window() const override { return node()->window(); }

    // Value returns the description, the reading as drawn, and not the number. A node with value
    // 42 and description "42 %" reads "42 %" here, while currentValue() gives 42.
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return node()->name();
        case QAccessible::Description:
            return node()->description();
        case QAccessible::Value:
            return node()->hasValue() ? node()->description() : QString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override { return static_cast<QAccessible::Role>(node()->role()); }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        const AccessibleNode *n = node();
        // isVisible() already accounts for hidden ancestors, but a fully transparent item still
        // counts as visible in Qt Quick, hence the separate opacity test.
        if (!n->window() || !n->window()->isVisible() || !n->isVisible() || qFuzzyIsNull(n->opacity()))
            st.invisible = true;
        // (Also a node that is given the focus by its list, not by Tab.)
        if ((n->activeFocusOnTab() || n->hasActiveFocus()) && !n->unavailable())
            st.focusable = true;
        if (n->hasActiveFocus())
            st.focused = true;
        if (n->unavailable())
            st.disabled = true;
        // Selection is reported for tabs alone; on other roles the selected property is stored but
        // does not show in the state.
        if (n->role() == QAccessible::PageTab) {
            st.selectable = true;
            st.selected = n->selected();
        }
        if (n->role() == QAccessible::StaticText || n->role() == QAccessible::Heading)
            st.readOnly = true;
        return st;
    }

    // Screen coordinates: item to scene, then window to global. The position is rounded and the
    // size truncated, so a 99.9 x 30.5 node at scene (10.6, 20.2) in a window at (100, 100) gives
    // (111, 120) and 99 x 30.
    QRect rect() const override
    {
        const AccessibleNode *n = node();
        if (!n->window() || !n->isVisible())
            return {};
        const QPointF scene = n->mapToScene(QPointF(0, 0));
        return QRect(n->window()->mapToGlobal(scene.toPoint()), QSize(int(n->width()), int(n->height())));
    }

    // Decides by role and properties which of the inherited interfaces a client may see. The
    // result travels as void *, and each base class sits at its own offset in the object, so the
    // cast to the exact interface type must come before the conversion.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        const int r = node()->role();
        if (t == QAccessible::ValueInterface && node()->hasValue())
            return static_cast<QAccessibleValueInterface *>(this);
        if (t == QAccessible::TextInterface && (r == QAccessible::StaticText || r == QAccessible::Heading))
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::ActionInterface && (node()->activeFocusOnTab() || r == QAccessible::Button))
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Value.
    QVariant currentValue() const override { return node()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return node()->maximum(); }
    QVariant minimumValue() const override { return node()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

    // Text: the name, read-only, without a caret.
    QString text(int start, int end) const override { return node()->name().mid(start, end - start); }
    // Counts UTF-16 units, the same units mid() cuts by, so text(0, characterCount()) is the whole
    // name.
    int characterCount() const override { return int(node()->name().size()); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // No glyph positions are known here, so each character answers with the rectangle of the whole
    // node.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &) const override { return 0; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        // An empty string with the range set above means one run without attributes: for the name
        // "Power" the run is 0 to 5.
        return {};
    }

    // Actions: a node that takes the focus can be given it; an unavailable
    // button offers nothing to press.
    QStringList actionNames() const override
    {
        QStringList names;
        if (node()->activeFocusOnTab() && !node()->unavailable())
            names << setFocusAction();
        return names;
    }
    void doAction(const QString &action) override
    {
        // Repeats the conditions of actionNames(), because the node may have become unavailable
        // since the client read the list.
        if (action == setFocusAction() && node()->activeFocusOnTab() && !node()->unavailable())
            node()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Qt offers an object to the factories once for each class name up its inheritance chain, so a QML
// type derived from AccessibleNode is still recognised when the chain reaches this name. Null
// leaves the object to other factories. A returned interface belongs to Qt's cache.
QAccessibleInterface *nodeFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(AccessibleNode::staticMetaObject.className()))
        if (auto *node = qobject_cast<AccessibleNode *>(object))
            return new NodeInterface(node);
    return nullptr;
}

} // namespace

AccessibleNode::AccessibleNode(QQuickItem *parent) : QQuickItem(parent)
{
    installFactory();
    setAcceptedMouseButtons(Qt::NoButton);
}

void AccessibleNode::installFactory()
{
    // A function-local static runs its initialiser once, so later nodes do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(nodeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void AccessibleNode::notify(QAccessible::Event event)
{
    // With no client listening there is nothing to send; one that attaches later reads the current
    // values through the interface.
    if (!QAccessible::isActive())
        return;
    // Both setUnavailable() and setSelected() arrive here, so both flags are marked as possibly
    // changed; the actual state comes from state(). State and value changes need their own event
    // classes, which carry data a plain QAccessibleEvent has no room for.
    if (event == QAccessible::StateChanged) {
        QAccessible::State changed;
        changed.disabled = true;
        changed.selected = true;
        QAccessibleStateChangeEvent ev(this, changed);
        QAccessible::updateAccessibility(&ev);
        return;
    }
    if (event == QAccessible::ValueChanged) {
        QAccessibleValueChangeEvent ev(this, m_value);
        QAccessible::updateAccessibility(&ev);
        return;
    }
    QAccessibleEvent ev(this, event);
    QAccessible::updateAccessibility(&ev);
}

// Sends no accessibility event. The role also steers state() and interface_cast(), which read it
// afresh on each call.
void AccessibleNode::setRole(int role)
{
    if (role == m_role)
        return;
    m_role = role;
    Q_EMIT roleChanged();
}

void AccessibleNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    notify(QAccessible::NameChanged);
}

void AccessibleNode::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
    notify(QAccessible::DescriptionChanged);
}

// Compared exactly, so even the smallest step is announced.
void AccessibleNode::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    notify(QAccessible::ValueChanged);
}

// Neither bound is checked against the other or against the value, so QML may set the three in any
// order.
void AccessibleNode::setMinimum(double minimum)
{
    if (minimum == m_minimum)
        return;
    m_minimum = minimum;
    Q_EMIT minimumChanged();
}

void AccessibleNode::setMaximum(double maximum)
{
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    Q_EMIT maximumChanged();
}

// Switches the value interface and the Value text on or off for later queries.
void AccessibleNode::setHasValue(bool has)
{
    if (has == m_hasValue)
        return;
    m_hasValue = has;
    Q_EMIT hasValueChanged();
}

// Besides the disabled state, this withdraws the focusable state and the focus action; focus the
// node already holds is left alone.
void AccessibleNode::setUnavailable(bool unavailable)
{
    if (unavailable == m_unavailable)
        return;
    m_unavailable = unavailable;
    Q_EMIT stateChanged();
    notify(QAccessible::StateChanged);
}

void AccessibleNode::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT stateChanged();
    notify(QAccessible::StateChanged);
}

} // namespace ovrin
