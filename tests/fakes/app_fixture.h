#pragma once
// A real main window in temporary folders, for tests that drive the whole shell offscreen.
//
//   rc::test::AppFixture fx;                 // folders ready, window not built yet
//   fx.write_translations(R"({"en": {...}})");  // optional: the program folder's translation file
//   rc::VuvoDIVApp& app = fx.start();        // builds and shows the main window
//
// HOME, XDG_DATA_HOME and the working folder point into one temporary folder, and the program
// folder (translations.json) is a folder of its own there: by default it holds a copy of the
// shipped translation file. The data folders are created as start-up creates them. Closing the
// window records the exit status instead of ending the test process. The window's fixed start-up
// delays (autoload, its rendering, the language switch) run ten times sooner, in the same order. The destructor deletes the window and
// restores the working folder and the variables.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace rc {
class VuvoDIVApp;
}

namespace rc::test {

class AppFixture {
public:
    explicit AppFixture(bool with_shipped_translations = true);
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // Builds and shows the main window (once).
    rc::VuvoDIVApp& start();
    rc::VuvoDIVApp& app() { return *app_; }
    // Deletes the window now, as when the program ends; the folders stay.
    void end_window() { app_.reset(); }

    // Replaces (or with an empty text removes) the translation file in the program folder.
    void write_translations(const QByteArray& json);

    QString home() const { return home_; }
    QString data_home() const { return data_home_; }
    QString work_dir() const { return work_; }
    QString base_dir() const { return base_; }

    // The text of the log view ("" before the layout exists).
    QString log_text() const;

    // Exit status the window's close handler asked for; -1 while none.
    static int exit_status();

private:
    QTemporaryDir root_;
    QString home_, data_home_, work_, base_;
    QString old_cwd_;
    QByteArray old_home_, old_xdg_;
    bool had_xdg_ = false;
    std::unique_ptr<rc::VuvoDIVApp> app_;
};

}  // namespace rc::test
