import QtQuick
import App.ScreenBase

// Root of every screen: the frame gives it its width, the services its
// view-model works with, the route's `:id`, and the view-model the program
// started ahead for this screen, if any. The screen base gives the view its
// `viewModel`: the one started ahead, its requests already under way and
// what came back so far kept, or else one made as the screen's module says
// (`screenName`, as the route table names the screen). It loads it once and
// lets its services go when the screen closes; the view only reads it.
Item {
    id: base
    objectName: "screen"
    required property Services services
    required property string routeId
    property QtObject startedAhead: null
    // The screen whose view-model the view shows; empty for a view without one.
    property string screenName
    readonly property ScreenViewModel viewModel: startedAhead
        ? startedAhead as ScreenViewModel
        : (screenName.length > 0 ? ViewModels.make(screenName, services, routeId, base) : null)
    implicitHeight: childrenRect.height
    height: implicitHeight

    // A closing screen lets its services go, and its view-model's with them.
    onServicesChanged: if (viewModel) viewModel.services = services
    onRouteIdChanged: ViewModels.setRouteId(viewModel, routeId)
    Component.onCompleted: if (viewModel) viewModel.load()
}
