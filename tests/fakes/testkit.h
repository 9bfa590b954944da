#pragma once
// Shared helpers for the test programs.
#include <QString>

#include "common/json.h"

namespace rc::test {

// Folder of the small fixture files under tests/fixtures.
inline QString fixture(const QString& name) { return QStringLiteral(REEFCANVAS_FIXTURES "/") + name; }

}  // namespace rc::test

// Compares two JSON values by their one-line text, so a failure shows both documents.
#define JSON_COMPARE(actual, expected) \
    QCOMPARE(QString::fromStdString(rc::Json(actual).dump()), QString::fromStdString(rc::Json(expected).dump()))
