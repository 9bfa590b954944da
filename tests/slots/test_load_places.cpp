// The load browser in the real main window offers the keeper's own profiles (the presets folder)
// and the backup folder as its first rows, opens on the presets folder while the start folder
// holds no profile, and is modal within the window.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/sidebars/load_browser.h"
#include "app/main_window.h"
#include "fakes/app_fixture.h"
#include "model/slot_files.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/styling.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;

namespace {

// Drives the load browser with simulated clicks and keys, mostly inside a running main window. The
// window tests lay out profiles or folders, start the fixture and wait for the autoload line in
// the log before they open the browser. They find the browser through open_panel() and ask again
// after each change of folder, because moving replaces the panel with a new object and the earlier
// pointer goes stale. The path line test builds its panel directly on a bare widget and needs no
// fixture.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open marks the running test as failed but returns only from this helper, so the
    // caller still goes on without the file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Goes by visibility, so a panel that is closed but not yet deleted does not count. Null means
// that no browser shows, which the tests use as their sign that it has closed.
LoadBrowserPanel* open_panel(VuvoDIVApp& app) {
    LoadBrowserPanel* found = nullptr;
    for (auto* p : app.findChildren<LoadBrowserPanel*>())
        if (p->isVisible()) found = p;
    return found;
}

// Keeps the order of the buttons, so comparing the result with a list checks number, order and
// wording at once.
QStringList texts(const std::vector<QPushButton*>& buttons) {
    QStringList out;
    for (auto* b : buttons) out << b->text();
    return out;
}

// One step at minute 600 (10:00) with all five values at 40. The profile name "Mine" differs from
// the file name KI_Reef.json used below, which shows where a loaded mode gets its name.
const QByteArray kProfile = R"({"profile_name": "Mine", "timeline": [{"minute": 600, "values": [40, 40, 40, 40, 40]}]})";

}  // namespace

class LoadPlacesTest : public QObject {
    Q_OBJECT

private slots:
    void load_opens_where_profiles_are_data() {
        QTest::addColumn<bool>("documents_profile");  // ~/Documents holds a profile
        QTest::addColumn<bool>("own_profile");        // the presets folder holds one
        QTest::addColumn<QString>("opened");          // "documents", "presets" or "work"
        QTest::newRow("no profile in Documents: the presets folder") << false << true << "presets";
        QTest::newRow("a profile in Documents: Documents") << true << true << "documents";
        QTest::newRow("no profile anywhere: as before") << false << false << "work";
    }
    void load_opens_where_profiles_are() {
        QFETCH(bool, documents_profile);
        QFETCH(bool, own_profile);
        QFETCH(QString, opened);
        AppFixture f;
        const QString documents = QDir(f.home()).filePath("Documents");
        if (documents_profile) put(QDir(documents).filePath("Shared.json"), kProfile);
        if (own_profile) put(QDir(app_paths().presets_dir).filePath("KI_Reef.json"), kProfile);
        f.start();
        // The autoload reports in the log; waiting for that line keeps its work from overlapping
        // with the click below.
        QTRY_VERIFY_WITH_TIMEOUT(f.log_text().contains(QString::fromUtf8("✓ Autoload: '")), 20000);

        QTest::mouseClick(rc::test::btn_load_json(f.app()), Qt::LeftButton);
        LoadBrowserPanel* panel = open_panel(f.app());
        QVERIFY(panel);
        // Any value other than the two named ones falls through to the current directory, which is
        // what "work" in the table means.
        const QString expected = opened == "documents" ? documents
                                 : opened == "presets" ? app_paths().presets_dir
                                                       : QDir::currentPath();
        QCOMPARE(panel->folder(), expected);
        // Only this row goes on to load a file: the click must close the browser and add a mode to
        // the open project.
        if (opened == "presets") {
            QCOMPARE(texts(panel->file_buttons), QStringList{QString::fromUtf8("💾  KI_Reef.json")});
            // The row of the folder shown is left out.
            for (auto* b : panel->place_buttons) QVERIFY(!b->text().contains("MY PROFILES"));
            QTest::mouseClick(panel->file_buttons.front(), Qt::LeftButton);
            QTRY_VERIFY(!open_panel(f.app()));
            const auto& modes = f.app().open_project()->modes;
            // The mode is called "Mine" after profile_name in the document, not "KI_Reef" after
            // the file.
            QVERIFY(std::any_of(modes.begin(), modes.end(), [](const ModePtr& m) { return m->name == "Mine"; }));
        }
    }

    void presets_and_backups_are_the_first_rows() {
        AppFixture f;
        // A folder that is neither the presets nor the backup folder, so neither row is left out
        // as the folder being shown. "Sub" supplies the single folder button checked later.
        const QString work = QDir(f.home()).filePath("elsewhere");
        QDir(work).mkpath("Sub");
        put(QDir(app_paths().presets_dir).filePath("Mine.json"), kProfile);
        f.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.log_text().contains(QString::fromUtf8("✓ Autoload: '")), 20000);

        // No backup folder yet: one row.
        f.app().ZWECK_CYBERPUNK_LOAD_NEU(work);
        LoadBrowserPanel* panel = open_panel(f.app());
        QCOMPARE(texts(panel->place_buttons),
                 QStringList{QString::fromUtf8("⭐  MY PROFILES  (") + app_paths().presets_dir + ")"});
        // Closed and waited for, so that the next open_panel() can only find the panel opened
        // after the backup folder was made.
        panel->btn_cancel->click();
        QTRY_VERIFY(!open_panel(f.app()));

        const QString backups = slot_files::preset_backup_dir();
        // Creating the folder is the only change between the two openings, so the second row
        // depends on the folder being on disk.
        QVERIFY(QDir().mkpath(backups));
        f.app().ZWECK_CYBERPUNK_LOAD_NEU(work);
        panel = open_panel(f.app());
        QCOMPARE(texts(panel->place_buttons),
                 (QStringList{QString::fromUtf8("⭐  MY PROFILES  (") + app_paths().presets_dir + ")",
                              QString::fromUtf8("🗂  BACKUPS  (") + backups + ")"}));
        // Above the folder buttons, which stay as they were.
        QCOMPARE(texts(panel->folder_buttons), QStringList{QString::fromUtf8("📁  [SUB]")});
        // texts() shows the order within one list only; the vertical positions show that the place
        // rows stand above the folder buttons.
        QVERIFY(panel->place_buttons[0]->y() < panel->place_buttons[1]->y());
        QVERIFY(panel->place_buttons[1]->y() < panel->folder_buttons[0]->y());

        // A QPointer turns null when its object is deleted, so the wait below shows that the old
        // panel is gone and not merely hidden.
        QPointer<LoadBrowserPanel> first = panel;
        QTest::mouseClick(panel->place_buttons[0], Qt::LeftButton);
        QTRY_VERIFY(!first);
        panel = open_panel(f.app());
        QCOMPARE(panel->folder(), app_paths().presets_dir);
        QCOMPARE(texts(panel->file_buttons), QStringList{QString::fromUtf8("💾  Mine.json")});
        // With the presets folder shown its own row drops out, so index 0 is now the backup row,
        // and the next click goes there.
        QCOMPARE(texts(panel->place_buttons), QStringList{QString::fromUtf8("🗂  BACKUPS  (") + backups + ")"});

        QPointer<LoadBrowserPanel> second = panel;
        QTest::mouseClick(panel->place_buttons[0], Qt::LeftButton);
        QTRY_VERIFY(!second);
        QCOMPARE(open_panel(f.app())->folder(), backups);
    }

    // A path longer than the panel keeps its start and its last folder, cut in the middle, and
    // has the whole path as its tooltip; a short one shows whole.
    void path_line_is_cut_in_the_middle_data() {
        QTest::addColumn<QString>("below");
        QTest::addColumn<bool>("cut");
        // This path has to be wider than the panel in a window of 1000 pixels, while the short one
        // has to fit even with the temporary folder's path in front.
        QTest::newRow("deep folder") << "Documents/Aquarium/Reef Tank 2026/Lighting/Profiles/Summer/json-presets" << true;
        QTest::newRow("short folder") << "p" << false;
    }
    void path_line_is_cut_in_the_middle() {
        QFETCH(QString, below);
        QFETCH(bool, cut);
        QTemporaryDir tmp;
        const QString folder = QDir(tmp.path()).filePath(below);
        QVERIFY(QDir().mkpath(folder));
        QWidget window;
        window.resize(1000, 700);
        window.show();
        auto* panel = new LoadBrowserPanel(&window, folder, {});
        panel->show();
        // The label gets its real width only once the layout has run; measured earlier, the text
        // would be cut for the wrong width.
        QTRY_VERIFY(panel->lbl_path->width() > 100);
        auto* path = dynamic_cast<ElidingLabel*>(panel->lbl_path);
        QVERIFY(path);
        const QString whole = QStringLiteral("📂 PATH: ") + folder;
        // text() keeps the whole path; only shown_text() is shortened.
        QCOMPARE(path->text(), whole);
        const QString shown = path->shown_text();
        QVERIFY2(shown.startsWith(QStringLiteral("📂 PATH: ")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QDir(folder).dirName()), qPrintable(shown));
        QCOMPARE(shown.contains(QStringLiteral("…")), cut);
        QVERIFY2(path->fontMetrics().horizontalAdvance(shown) <= path->contentsRect().width(), qPrintable(shown));
        // Grabbing the label makes it paint now, so anything it sets while painting is in place
        // before the tooltip is read.
        path->grab();
        QCOMPARE(path->toolTip(), cut ? whole : QString());
    }

    // While the browser shows (also after moving to another folder), the rest of the window takes
    // no click and no shortcut: the assistant does not open behind it and Ctrl+Z does not act.
    // Escape closes it, and then both work again.
    void browser_is_modal_in_its_window() {
        AppFixture f;
        const QString work = QDir(f.home()).filePath("elsewhere");
        QDir(work).mkpath("Sub");
        f.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.log_text().contains(QString::fromUtf8("✓ Autoload: '")), 20000);
        VuvoDIVApp& app = f.app();
        int undo_keys = 0;
        // Counts every shortcut found in the window at this point, not just undo, so the zero
        // below covers them all.
        for (QShortcut* s : app.findChildren<QShortcut*>())
            QObject::connect(s, &QShortcut::activated, &app, [&undo_keys] { ++undo_keys; });
        QVERIFY(rc::test::right_sidebar(app) && rc::test::right_sidebar(app)->btn_open_ai);

        app.ZWECK_CYBERPUNK_LOAD_NEU(work);
        QPointer<LoadBrowserPanel> panel = open_panel(app);
        QVERIFY(panel);
        // The move swaps the panel, so the checks below show that the new panel blocks the window
        // as well, not just the first one.
        QTest::mouseClick(panel->folder_buttons[0], Qt::LeftButton);  // into "Sub": a new panel
        QTRY_VERIFY(!panel);
        panel = open_panel(app);
        QVERIFY(panel);
        QTest::mouseClick(rc::test::right_sidebar(app)->btn_open_ai, Qt::LeftButton);
        QTest::keyClick(panel, Qt::Key_Z, Qt::ControlModifier);
        // The same key goes to an entry field behind the browser, as if the focus had stayed
        // there.
        QTest::keyClick(rc::test::sidebar(app)->ip_entry, Qt::Key_Z, Qt::ControlModifier);
        // Lets queued events run first; otherwise a dialog about to open would be missed by the
        // checks that nothing happened.
        QCoreApplication::processEvents();
        QVERIFY(!app.findChild<AiPromptDialog*>());
        QCOMPARE(undo_keys, 0);
        QVERIFY(panel->isVisible());

        // Sent to a widget outside the panel, so Escape has to close the browser even when the key
        // is not aimed at it.
        QTest::keyClick(rc::test::sidebar(app)->ip_entry, Qt::Key_Escape);
        QTRY_VERIFY(!panel);
        QVERIFY(!open_panel(app));
        QTest::keyClick(&app, Qt::Key_Z, Qt::ControlModifier);
        // Exactly one activation also proves that the counter works, which gives the earlier zero
        // its meaning.
        QCOMPARE(undo_keys, 1);
    }
};

QTEST_MAIN(LoadPlacesTest)
#include "test_load_places.moc"
