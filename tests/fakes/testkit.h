#pragma once
// Shared helpers for the test programs.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include "common/json.h"

namespace rc::test {

// Folder of the small fixture files under tests/fixtures.
inline QString fixture(const QString& name) { return QStringLiteral(REEFCANVAS_FIXTURES "/") + name; }

// Files under `root` (hidden ones and sub-folders included) whose bytes hold `secret`.
inline QStringList files_holding(const QString& root, const QByteArray& secret) {
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret)) hits << f.fileName();
    }
    return hits;
}

}  // namespace rc::test

// Compares two JSON values by their one-line text, so a failure shows both documents.
#define JSON_COMPARE(actual, expected) \
    QCOMPARE(QString::fromStdString(rc::Json(actual).dump()), QString::fromStdString(rc::Json(expected).dump()))
