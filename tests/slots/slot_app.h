#pragma once
// A real main window over temporary home, data, working and program folders, for the slot and
// profile-file tests. The start-up autoload runs as in the program; start() waits for its line.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/json.h"
#include "ui/sidebars/mode_sidebar.h"

namespace rc::test {

class SlotApp {
public:
    SlotApp() {
        old_cwd_ = QDir::currentPath();
        home = root_.filePath("home");
        work = root_.filePath("work");
        base = root_.filePath("program");
        for (const QString& d : {home, work, base}) QDir().mkpath(d);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home).filePath(".local/share").toUtf8());
        backups = QDir(home).filePath("ReefBackups");
        qputenv("REEFCANVAS_PRESET_BACKUP_DIR", backups.toUtf8());
        qputenv("REEFCANVAS_LOAD_BROWSER_START_DIR", QDir(home).filePath("Documents").toUtf8());
        QDir::setCurrent(work);
        app_paths() = make_app_paths(base);
        create_data_folders(app_paths());
    }
    ~SlotApp() {
        app.reset();
        QDir::setCurrent(old_cwd_);
    }

    // Builds the main window and waits until the start-up autoload has rendered.
    void start() {
        app = std::make_unique<VuvoDIVApp>();
        app->show();
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("✓ Autoload: '")), 5000);
    }

    const AppPaths& paths() const { return app_paths(); }
    QString presets(const QString& name = QString()) const {
        return name.isEmpty() ? paths().presets_dir : QDir(paths().presets_dir).filePath(name);
    }
    QString log() const {
        if (!app || !app->sidebar || !app->sidebar->log_box) return QString();
        return app->sidebar->log_box->toPlainText();
    }

    static void put(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write(bytes);
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QByteArray();
        return f.readAll();
    }
    static Json json(const QString& path) { return Json::parse(bytes(path).toStdString()); }

    // A profile document as SAVE writes it, with the given steps (minute, one value for all five).
    static QByteArray profile(const std::string& name, std::vector<std::pair<int, int>> steps = {{0, 10}}) {
        Json doc = Json::object();
        doc["software_version"] = "v3.1-FINAL";
        doc["profile_name"] = name;
        doc["effects"] = Json::object();
        Json tl = Json::array();
        for (auto [m, v] : steps) tl.push_back({{"minute", m}, {"fade", true}, {"values", {v, v, v, v, v}}});
        doc["timeline"] = tl;
        return QByteArray::fromStdString(doc.dump(4));
    }

    std::unique_ptr<VuvoDIVApp> app;
    QString home, work, base, backups;

private:
    QTemporaryDir root_;
    QString old_cwd_;
};

}  // namespace rc::test
