/*
 * Redirects HOME, XDG_DATA_HOME, the working folder and the program's path table into a temporary
 * tree, then hands out one main window that start() builds on first request. The exit hook, the
 * delay divisor and the recorded status are process-wide too, so two fixtures alive at once would
 * overwrite each other's settings.
 */
#include "fakes/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QTextEdit>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/files.h"
#include "ui/sidebars/mode_sidebar.h"
#include "fakes/window_parts.h"

namespace rc::test {

namespace {

int g_exit_status = -1;

void record_exit(int status) { g_exit_status = status; }

}  // namespace

AppFixture::AppFixture(bool with_shipped_translations) {
    old_cwd_ = QDir::currentPath();
    old_home_ = qgetenv("HOME");
    // qgetenv gives an empty array for an unset variable as well as for an empty one; this flag
    // lets the destructor choose between setting and unsetting.
    had_xdg_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    old_xdg_ = qgetenv("XDG_DATA_HOME");
    home_ = root_.filePath(QStringLiteral("home"));
    data_home_ = root_.filePath(QStringLiteral("data"));
    work_ = root_.filePath(QStringLiteral("work"));
    base_ = root_.filePath(QStringLiteral("program"));
    for (const QString& d : {home_, data_home_, work_, base_}) QDir().mkpath(d);
    qputenv("HOME", home_.toUtf8());
    qputenv("XDG_DATA_HOME", data_home_.toUtf8());
    QDir::setCurrent(work_);
    // The steps below read app_paths(), so it has to be filled first.
    app_paths() = make_app_paths(base_);
    set_fixed_name_files(fixed_name_files_of(app_paths()));
    create_data_folders(app_paths());
    if (with_shipped_translations)
        QFile::copy(QStringLiteral(REEFCANVAS_BUILD_DIR "/translations.json"), app_paths().translations_path);
    // The status outlives a fixture, so one left by an earlier test is cleared here.
    g_exit_status = -1;
    process_exit() = &record_exit;
    // The window's fixed start-up delays (autoload chain, language switch) run ten times faster.
    VuvoDIVApp::startup_delay_divisor = 10;
}

AppFixture::~AppFixture() {
    // The window goes while its folders still exist; root_ is destroyed after this body.
    app_.reset();
    VuvoDIVApp::startup_delay_divisor = 1;
    QDir::setCurrent(old_cwd_);
    qputenv("HOME", old_home_);
    if (had_xdg_) qputenv("XDG_DATA_HOME", old_xdg_);
    else qunsetenv("XDG_DATA_HOME");
}

VuvoDIVApp& AppFixture::start() {
    if (!app_) {
        app_ = std::make_unique<VuvoDIVApp>();
        app_->show();
    }
    return *app_;
}

void AppFixture::write_translations(const QByteArray& json) {
    const QString path = app_paths().translations_path;
    // For an empty text, this removal is the whole job.
    QFile::remove(path);
    if (json.isEmpty()) return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(json);
}

QString AppFixture::log_text() const {
    if (!app_ || !rc::test::sidebar(*app_) || !rc::test::sidebar(*app_)->log_box) return QString();
    return rc::test::sidebar(*app_)->log_box->toPlainText();
}

int AppFixture::exit_status() { return g_exit_status; }

}  // namespace rc::test
