#pragma once
// Shared helpers for the test programs.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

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

// True when `pid` names a live process. Never true for 0 or a negative id: kill() reads those as
// a whole process group.
inline bool process_alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Sends `sig` to the child `p` only while it still runs; false when it has already ended (its id
// is then 0, and kill(0, sig) would hit every process of the group: the test runner included).
inline bool send_signal(const QProcess& p, int sig) {
    if (p.state() != QProcess::Running) return false;
    const qint64 pid = p.processId();
    return process_alive(pid) && ::kill(pid_t(pid), sig) == 0;
}

}  // namespace rc::test

// Compares two JSON values by their one-line text, so a failure shows both documents.
#define JSON_COMPARE(actual, expected) \
    QCOMPARE(QString::fromStdString(rc::Json(actual).dump()), QString::fromStdString(rc::Json(expected).dump()))
