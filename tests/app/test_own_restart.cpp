// The program's own restart on the real main window: board setup and REPAIR FIRMWARE (a new
// process) and CHANGE WLAN (the process image replaced) hand the slots over, unsaved template slot
// and edits included; the new start takes them back instead of the autoload list, UPLOAD sends the
// same steps as before, and autosaves go on in the same working folder. A start without the
// restart's mark, or with a hand-over it cannot read, loads the autoload list as always.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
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
};

QTEST_MAIN(TestOwnRestart)
#include "test_own_restart.moc"
