#pragma once

#include "services.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The services as QML sees them: handed down from the window to the page, its
// screens and their view-models, never created in QML.
struct ServicesForeign
{
    Q_GADGET
    QML_FOREIGN(ovrin::Services)
    QML_NAMED_ELEMENT(Services)
    QML_UNCREATABLE("handed in by the program's entry point")
};

} // namespace ovrin
