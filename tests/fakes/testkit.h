#pragma once
// Shared helpers for the test programs.
#include <QString>

namespace rc::test {

// Folder of the small fixture files under tests/fixtures.
inline QString fixture(const QString& name) { return QStringLiteral(REEFCANVAS_FIXTURES "/") + name; }

}  // namespace rc::test
