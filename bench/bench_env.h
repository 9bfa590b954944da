#pragma once
// A temporary home, data folder and working folder for benchmarks that build the main window.
#include <QDir>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "app/startup.h"

namespace rc::bench {

struct Env {
    QTemporaryDir root;
    Env() {
        qputenv("HOME", root.filePath("home").toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        rc::app_paths() = rc::make_app_paths(root.filePath("program"));
        rc::create_data_folders(rc::app_paths());
        QDir::setCurrent(root.path());
    }
};

}  // namespace rc::bench
