import QtQuick
import App.Navigation

// The page: the frame with the view of every screen the route table names,
// each created by its type from its compiled module when its route first
// becomes current, so that the start loads no screen it does not show.
Frame {
    views: Navigation
}
