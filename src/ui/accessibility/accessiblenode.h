#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// What a screen reader reads for a piece of a screen that Qt Quick 6.4 does
// not describe well enough on its own: a text (a label or a heading with its
// text in the text interface too), a reading (a progress bar with the value
// interface: current value, minimum, maximum, and the value as drawn), or a
// control that does nothing (a button that says it is unavailable). It draws
// nothing and takes no input; place it over what it describes. Give it an
// `Accessible` property in QML (any one) so that the item tree lists it.
class AccessibleNode : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    // A reading: its value, minimum and maximum.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(bool hasValue READ hasValue WRITE setHasValue NOTIFY hasValueChanged)
    // A control shown but unavailable.
    Q_PROPERTY(bool unavailable READ unavailable WRITE setUnavailable NOTIFY stateChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY stateChanged)

public:
    explicit AccessibleNode(QQuickItem *parent = nullptr);

    int role() const { return m_role; }
    void setRole(int role);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    double value() const { return m_value; }
    void setValue(double value);
    double minimum() const { return m_minimum; }
    void setMinimum(double minimum);
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum);
    bool hasValue() const { return m_hasValue; }
    void setHasValue(bool has);
    bool unavailable() const { return m_unavailable; }
    void setUnavailable(bool unavailable);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    // Makes the accessibility layer describe every node with the interface
    // above. Called once, when the first node is made.
    static void installFactory();

Q_SIGNALS:
    void roleChanged();
    void nameChanged();
    void descriptionChanged();
    void valueChanged();
    void minimumChanged();
    void maximumChanged();
    void hasValueChanged();
    void stateChanged();

private:
    void notify(QAccessible::Event event);

    int m_role = QAccessible::StaticText;
    QString m_name;
    QString m_description;
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 100;
    bool m_hasValue = false;
    bool m_unavailable = false;
    bool m_selected = false;
};

} // namespace ovrin
