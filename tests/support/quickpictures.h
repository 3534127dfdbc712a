#pragma once

// The pictures of a test's QML engine, as the program's engine has them.

class QQmlEngine;

namespace ovrin::test {

// Gives `engine` the program's image provider ("image://assets/<name>") and
// its network access, which serves only the program's own documents. Done
// before the engine loads a document that shows a picture.
void installProgramPictures(QQmlEngine &engine);

} // namespace ovrin::test
