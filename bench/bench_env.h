#pragma once
// A temporary home, data folder and working folder for benchmarks that build the main window, and
// a program folder holding the shipped files (translations, controller profiles, firmware
// catalogue, logo) as the program finds them beside itself.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "app/startup.h"

namespace rc::bench {

struct Env {
    QTemporaryDir root;
    Env() {
        const QDir shipped(QStringLiteral(REEFCANVAS_BENCH_RESOURCES));
        QDirIterator it(shipped.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString copy = QDir(root.filePath("program")).filePath(shipped.relativeFilePath(file));
            QDir().mkpath(QFileInfo(copy).path());
            QFile::copy(file, copy);
        }
        qputenv("HOME", root.filePath("home").toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        rc::app_paths() = rc::make_app_paths(root.filePath("program"));
        rc::create_data_folders(rc::app_paths());
        QDir::setCurrent(root.path());
    }
};

}  // namespace rc::bench
