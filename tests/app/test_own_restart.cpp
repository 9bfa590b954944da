// The program's own restart on the real main window: board setup and REPAIR FIRMWARE (a new
// process) and CHANGE WLAN (the process image replaced) hand the slots over, unsaved template slot
// and edits included; the new start takes them back instead of the autoload list, UPLOAD sends the
// same steps as before, and autosaves go on in the same working folder. A start without the
// restart's mark, or with a hand-over it cannot read, loads the autoload list as always.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/files.h"
#include "common/restart.h"
#include "fakes/app_fixture.h"
#include "model/restart_handover.h"
#include "provisioning/win_installer.h"
#include "sim/fake_controller.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/status_ring.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;
using rc::test::FakeController;

namespace {

constexpr const char* HOST = "127.0.0.23";

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList slot_names(const VuvoDIVApp& app) {
    QStringList out;
    for (const ModePtr& m : app.open_project()->modes) out << QString::fromStdString(m->name);
    return out;
}

void wait_for_autoload(AppFixture& fx) {
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ Autoload: '")), 20000);
}

// The bodies of the UPLOADs the controller received (a template's live fade sends other requests).
std::vector<std::string> uploads(const FakeController& board) {
    std::vector<std::string> bodies;
    for (const auto& r : board.requests())
        if (r.method == "POST" && r.path == "/api/presets") bodies.push_back(r.body);
    return bodies;
}

// UPLOAD of the active slot; the body the controller received.
std::string upload(AppFixture& fx, FakeController& board) {
    VuvoDIVApp& app = fx.app();
    const size_t before = uploads(board).size();
    rc::test::sidebar(app)->ip_entry->setText(QString::fromStdString(board.address()));
    QTest::mouseClick(rc::test::btn_upload(app), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return uploads(board).size() > before; }, 20000)) return "<nothing sent>";
    (void)QTest::qWaitFor([&] { return !rc::test::cyber_ring(app)->model().is_active; }, 20000);  // the ring settles
    return uploads(board).back();
}

// One edit of the active slot as the editor makes it: the live autosave follows.
void edit(VuvoDIVApp& app, int value) {
    app.begin_slot_edit(app.active_slot_mode());
    app.active_slot_mode()->steps.front()->brightness[0] = value;
    app.handle_editor_data_mutated();
}

}  // namespace

class TestOwnRestart : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        set_restart_hook({});
        restart_mark_of_this_start().clear();
    }

    void slots_survive_the_restart_data() {
        QTest::addColumn<QString>("restart");
        QTest::newRow("board setup and REPAIR FIRMWARE: a new process") << "new process";
        QTest::newRow("CHANGE WLAN: the process image replaced") << "exec";
    }
    void slots_survive_the_restart() {
        QFETCH(QString, restart);
        FakeController board({HOST, 0, -1});
        QVERIFY(board.ok());
        std::optional<RestartCommand> restarted;
        set_restart_hook([&restarted](const RestartCommand& cmd) { restarted = cmd; });

        AppFixture fx;
        VuvoDIVApp& first = fx.start();
        wait_for_autoload(fx);
        // An unsaved template slot beside the empty first slot's replacement, a second one, an edit.
        QVERIFY(first.apply_quick_template("amazonas"));
        QVERIFY(first.apply_quick_template("marine_coral"));
        first.active_slot_mode()->moon = true;
        edit(first, 33);
        const QString autosave = QDir(fx.work_dir()).filePath(QStringLiteral("autosave_slot_Marine-Coral-PRO.json"));
        QTRY_VERIFY(QFile::exists(autosave));
        QCOMPARE(first.active_slot_index(), 1);
        const QStringList names = slot_names(first);
        const std::string sent_before = upload(fx, board);

        if (restart == "exec") {
            QVERIFY(exec_restart());
        } else {
            QString error;
            QVERIFY2(win_installer::restart_application([](const QString&) {}, &error), qPrintable(error));
        }
        QVERIFY(restarted);
        QCOMPARE(restarted->mark.size(), 32);
        QCOMPARE(restarted->working_dir, QDir::currentPath());  // not the program's folder
        const QString handover = app_paths().restart_handover_path;
        const QByteArray handed = file_bytes(handover);
        QVERIFY(handed.contains("Marine-Coral-PRO"));

        // The new start, as the restart starts it.
        fx.end_window();
        QFile::remove(autosave);
        QDir::setCurrent(restarted->working_dir);
        restart_mark_of_this_start() = restarted->mark;
        VuvoDIVApp& second = fx.start();
        wait_for_autoload(fx);
        QVERIFY(fx.log_text().contains(QStringLiteral("✓ Restart: 2 slots taken over as they were.")));
        QVERIFY(!QFile::exists(handover));
        QCOMPARE(slot_names(second), names);
        QCOMPARE(second.active_slot_mode(), second.open_project()->modes[1]);
        QCOMPARE(second.active_slot_index(), 1);
        // Everything handed over came back: the new start hands over the same document.
        QVERIFY(second.hand_over_slots(restarted->mark));
        QCOMPARE(file_bytes(handover), handed);
        QFile::remove(handover);

        QCOMPARE(QString::fromStdString(upload(fx, board)), QString::fromStdString(sent_before));
        edit(second, 44);
        QTRY_VERIFY(QFile::exists(autosave));
        QVERIFY(file_bytes(autosave).contains("44"));
    }

    void a_start_without_a_usable_hand_over_loads_the_autoload_list_data() {
        QTest::addColumn<QString>("file");  // "kept": written for the mark "0123", "broken", "none"
        QTest::addColumn<QString>("mark");  // the start's mark
        QTest::addColumn<bool>("warned");
        QTest::newRow("a normal start beside a hand-over") << "kept" << "" << false;
        QTest::newRow("marked, no hand-over") << "none" << "0123" << true;
        QTest::newRow("marked, another restart's hand-over") << "kept" << "4567" << true;
        QTest::newRow("marked, a broken hand-over") << "broken" << "0123" << true;
        // Never read through a link, even one to a good hand-over: the link goes, its file stays.
        QTest::newRow("marked, a link to a hand-over") << "link" << "0123" << true;
    }
    void a_start_without_a_usable_hand_over_loads_the_autoload_list() {
        QFETCH(QString, file);
        QFETCH(QString, mark);
        QFETCH(bool, warned);
        AppFixture fx;
        const QString path = app_paths().restart_handover_path;
        RestartHandover kept;
        kept.project.modes = {std::make_shared<Mode>("Kept")};
        if (file == "kept") QVERIFY(write_file_atomic(path, restart_handover_document(kept, "0123").dump()));
        if (file == "broken") QVERIFY(write_file_atomic(path, std::string("{\"mark\": \"0123\", ")));
        const QString elsewhere = QDir(fx.work_dir()).filePath("handover_elsewhere.json");
        const std::string good = restart_handover_document(kept, "0123").dump();
        if (file == "link") {
            QVERIFY(write_file_atomic(elsewhere, good));
            QVERIFY(QFile::link(elsewhere, path));
        }
        restart_mark_of_this_start() = mark;
        VuvoDIVApp& app = fx.start();
        wait_for_autoload(fx);
        QCOMPARE(slot_names(app), QStringList{QStringLiteral("Modus 1")});
        QCOMPARE(fx.log_text().contains(QStringLiteral("could not be taken over")), warned);
        if (file == "link") {
            QVERIFY2(fx.log_text().contains(path + ": a symbolic link, not a regular file"), qPrintable(fx.log_text()));
            QVERIFY(!QFileInfo(path).isSymLink());
            QCOMPARE(file_bytes(elsewhere), QByteArray::fromStdString(good));
        }
        // Only a marked start takes the file, and then deletes it.
        QCOMPARE(QFile::exists(path), file != "none" && mark.isEmpty());
    }

    // The working folder's .env names a program in APPIMAGE (and sets a variable of its own): the
    // real start-up reads it, and each real exec restart passes on only the environment the
    // program was started with. The second restart runs the program itself again, not the .env's,
    // and the slots come back each time.
    void restarts_pass_on_the_environment_the_program_was_started_with() {
        QTemporaryDir root;
        const QString home = root.filePath("home"), work = root.filePath("work");
        QVERIFY(QDir().mkpath(home + "/run") && QDir().mkpath(work));
        QVERIFY(QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString other = root.filePath("other.sh");
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho \"the .env's program ran\" >> " + QFile::encodeName(work) + "/report\n");
        }
        QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        {
            QFile f(work + "/.env");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("APPIMAGE=" + QFile::encodeName(other) + "\nRC_T_FROM_ENV_FILE='set by the file'\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        for (const char* name : {"APPIMAGE", "RC_T_FROM_ENV_FILE", kRestartedVariable}) env.remove(name);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(work);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(), {"--restart-twice"});
        QVERIFY(program.waitForFinished(120000));
        const QByteArray out = program.readAll();
        QFile report(work + "/report");
        QVERIFY2(report.open(QIODevice::ReadOnly), out.constData());
        const QStringList lines = QString::fromUtf8(report.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 3, qPrintable(lines.join('\n') + '\n' + QString::fromUtf8(out)));
        const QString first = "image 1: from .env: none; slots: ";
        QVERIFY2(lines[0].startsWith(first) && lines[0].contains(", "), qPrintable(lines[0]));  // a slot added
        const QString kept = lines[0].mid(first.size());
        QCOMPARE(lines[1], "image 2: from .env: none; slots: " + kept + "; taken over");
        QCOMPARE(lines[2], "image 3: from .env: none; slots: " + kept + "; taken over");
        QCOMPARE(program.exitCode(), 0);
    }
};

namespace {

int g_image = 0;
QString g_found;  // the .env's names in the environment the image was started with

// Each image of --restart-twice, once its window has loaded its slots: says what it found, then
// restarts the program (the first image after adding a slot), or ends it (the third).
void drive_image() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        VuvoDIVApp* app = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<VuvoDIVApp*>(w)) app = found;
        if (!app || !rc::test::sidebar(*app) || !rc::test::sidebar(*app)->log_box) return;
        const QString log = rc::test::sidebar(*app)->log_box->toPlainText();
        if (!log.contains(QStringLiteral("✓ Autoload: '"))) return;
        poll->stop();
        if (g_image == 1) {
            app->apply_quick_template("amazonas");
            app->apply_quick_template("marine_coral");
        }
        QFile report(QStringLiteral("report"));
        if (!report.open(QIODevice::Append)) std::abort();
        report.write(QStringLiteral("image %1: from .env: %2; slots: %3%4\n")
                         .arg(g_image)
                         .arg(g_found)
                         .arg(slot_names(*app).join(QStringLiteral(", ")))
                         .arg(log.contains(QStringLiteral("✓ Restart: ")) ? QStringLiteral("; taken over") : QString())
                         .toUtf8());
        report.close();
        if (g_image == 3) {
            QCoreApplication::exit(0);
            return;
        }
        QString error;
        exec_restart(&error);
        std::fprintf(stderr, "restart failed: %s\n", qPrintable(error));
        QCoreApplication::exit(2);
    });
    poll->start(50);
    QTimer::singleShot(90000, qApp, [] { QCoreApplication::exit(3); });
}

// The real program's start-up and window, driven by drive_image(); the images count themselves
// in the working folder.
int restart_twice(int argc, char** argv) {
    QFile count(QStringLiteral("images"));
    if (!count.open(QIODevice::ReadWrite)) return 4;
    g_image = count.readAll().size() + 1;
    count.write("+");
    count.close();
    // What of the .env this image found in the environment it was started with.
    QStringList found;
    for (const char* name : {"APPIMAGE", "RC_T_FROM_ENV_FILE"})
        if (qEnvironmentVariableIsSet(name)) found << QString::fromLatin1(name);
    g_found = found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
    VuvoDIVApp::startup_delay_divisor = 10;
    qAddPreRoutine(drive_image);
    return rc::run_program(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--restart-twice") == 0) return restart_twice(argc, argv);
    QApplication app(argc, argv);
    TestOwnRestart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_own_restart.moc"
