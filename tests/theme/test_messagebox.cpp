// Themed message boxes: answers, keys, size, centring and colours.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "common/random.h"
#include "common/threading.h"
#include "fakes/dialogs.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"

using namespace rc;

class TestMessageBox : public QObject {
    Q_OBJECT

    std::shared_ptr<test::SeenBox> stale;

private slots:
    void cleanup() { set_messagebox_parent(nullptr); }

    void askyesno_answers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("expected");
        QTest::newRow("YES") << "YES" << true;
        QTest::newRow("NO") << "NO" << false;
        QTest::newRow("window closed") << "" << false;
    }
    void askyesno_answers() {
        QFETCH(QString, button);
        QFETCH(bool, expected);
        auto seen = test::answer_next_box(button);
        std::optional<bool> answer;
        askyesno("Overwrite?", "Replace the profile?", [&](bool yes) { answer = yes; });
        QVERIFY(!answer);  // the call returns at once; the answer comes with the click
        QTRY_VERIFY(answer);
        QVERIFY(seen->answered);
        QVERIFY(seen->question);
        QVERIFY(seen->was_modal);
        QCOMPARE(*answer, expected);
    }

    // The three OK boxes look and behave alike; their closing step runs only once the box is closed.
    void ok_boxes_wait_for_their_box_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("showinfo") << 0;
        QTest::newRow("showwarning") << 1;
        QTest::newRow("showerror") << 2;
    }
    void ok_boxes_wait_for_their_box() {
        QFETCH(int, kind);
        auto seen = test::answer_next_box("OK");
        void (*show)(const QString&, const QString&, QWidget*, BoxClosed) = kind == 0 ? showinfo : kind == 1 ? showwarning : showerror;
        bool closed = false, clicked_first = false;
        show("Saved", "Line one\nline two", nullptr, [&] {
            clicked_first = seen->answered;
            closed = true;
        });
        QTRY_VERIFY(closed);
        QVERIFY(clicked_first);  // the closing step did not run before the click
        QVERIFY(seen->answered);
        QVERIFY(!seen->question);
        QCOMPARE(seen->title, QString("Saved"));
        QCOMPARE(seen->title_line, QString("\u26A1 Saved"));
        QCOMPARE(seen->message, QString("Line one\nline two"));
        QCOMPARE(seen->size, QSize(420, 220));
    }

    void empty_title_shows_only_the_sign() {
        auto seen = test::answer_next_box("OK");
        showinfo("", "text");
        QTRY_VERIFY(seen->answered);
        QCOMPARE(seen->title_line, QString("\u26A1 "));
    }

    // Return and Enter press the default button (OK, YES), Escape the cancelling one (OK, NO);
    // other keys and modified keys leave the box open for the mouse.
    void keys_answer_data() {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome");  // "" = still open (then closed by the mouse's NO/OK)
        QTest::newRow("question Return") << true << int(Qt::Key_Return) << 0 << "yes";
        QTest::newRow("question keypad Enter") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "yes";
        QTest::newRow("question Escape") << true << int(Qt::Key_Escape) << 0 << "no";
        QTest::newRow("question Space") << true << int(Qt::Key_Space) << 0 << "";
        QTest::newRow("question Ctrl+Return") << true << int(Qt::Key_Return) << int(Qt::ControlModifier) << "";
        QTest::newRow("OK Return") << false << int(Qt::Key_Return) << 0 << "closed";
        QTest::newRow("OK Escape") << false << int(Qt::Key_Escape) << 0 << "closed";
        QTest::newRow("OK Y") << false << int(Qt::Key_Y) << 0 << "";
    }
    void keys_answer() {
        QFETCH(bool, ask);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);
        bool still_open = false;
        auto seen = test::answer_next_box(ask ? "NO" : "OK", [&](CyberMessageBox* box) {
            QTest::keyClick(box, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
            QApplication::processEvents();
            still_open = box->isVisible() && !box->result_flag().has_value();
        });
        if (ask) {
            std::optional<bool> answer;
            askyesno("Delete?", "Delete the template?", [&](bool yes) { answer = yes; });
            QTRY_VERIFY(answer);
            QCOMPARE(*answer, outcome == "yes");
        } else {
            bool closed = false;
            showinfo("Saved", "Profile saved.", nullptr, [&] { closed = true; });
            QTRY_VERIFY(closed);
        }
        QCOMPARE(still_open, outcome.isEmpty());
    }

    void centring_arithmetic_data() {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("narrow parent") << QRect(100, 0, 300, 220) << QPoint(40, 0);
        QTest::newRow("odd width floors") << QRect(100, 0, 301, 220) << QPoint(40, 0);
        QTest::newRow("main window") << QRect(0, 0, 1551, 1020) << QPoint(565, 400);
        QTest::newRow("low parent goes negative") << QRect(0, 10, 420, 101) << QPoint(0, -50);
    }
    void centring_arithmetic() {
        QFETCH(QRect, parent);
        QFETCH(QPoint, expected);
        QCOMPARE(centred_box_position(parent), expected);
    }

    // A box centres on its parent, and on the registered default parent when given none.
    void box_centres_on_parent_data() {
        QTest::addColumn<bool>("as_default");
        QTest::newRow("explicit parent") << false;
        QTest::newRow("default parent") << true;
    }
    void box_centres_on_parent() {
        QFETCH(bool, as_default);
        QWidget parent;
        parent.setGeometry(300, 200, 801, 601);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
        if (as_default) set_messagebox_parent(&parent);
        auto seen = test::answer_next_box("OK");
        showinfo("Centred", "box", as_default ? nullptr : &parent);
        QTRY_VERIFY(seen->answered);
        QCOMPARE(seen->position, origin + QPoint(190, 190));
    }

    // A message shows whole: a text that does not fit makes the box larger (wrapped, within the
    // screen, centred on its parent); a text that fits keeps the box at 420 x 220.
    void box_shows_its_whole_text_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("grows");
        QTest::newRow("short") << "Profile successfully saved." << false;
        QTest::newRow("one wrapped sentence") << "Es sind bereits 5 Profile auf dem Controller gespeichert." << false;
        QTest::newRow("controller files missing")
            << "The controller program files are missing from the folder\n"
               "/home/keeper/.local/share/Reefcanvas-Pro/controller-files/esp32-c3-five-channel-board\n\n"
               "Missing: main.py, boot.py, led_driver.py, schedule_store.py\n\n"
               "Put them there, or name their folder in the setting CONTROLLER_FILES_DIR (environment variable "
               "REEFCANVAS_CONTROLLER_FILES_DIR). The board was not touched."
            << true;
        QTest::newRow("many lines") << QString("Step failed.\n").repeated(14).trimmed() << true;
    }
    void box_shows_its_whole_text() {
        QFETCH(QString, message);
        QFETCH(bool, grows);
        QWidget parent;
        parent.setGeometry(100, 50, 500, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QRect label_rect, box_rect;
        QSize label_size;
        int needed_height = 0;
        auto seen = test::answer_next_box("OK", [&](CyberMessageBox* box) {
            QLabel* label = nullptr;
            for (auto* l : box->findChildren<QLabel*>())
                if (l->text() == message) label = l;
            QVERIFY(label);
            label_size = label->size();
            needed_height = label->heightForWidth(label->width());
            label_rect = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
            box_rect = box->rect();
        });
        showerror("Controller Files Missing", message, &parent);
        QTRY_VERIFY(seen->answered);
        QVERIFY2(label_size.height() >= needed_height, qPrintable(QString("%1 < %2").arg(label_size.height()).arg(needed_height)));
        QVERIFY(box_rect.contains(label_rect));
        const QFontMetrics metrics(ui_font(QStringLiteral("Consolas"), 11, false));
        for (const QString& word : message.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            QVERIFY2(metrics.horizontalAdvance(word) <= label_size.width(), qPrintable(word));
        const QRect screen = parent.screen()->availableGeometry();
        QVERIFY(screen.contains(QRect(seen->position, seen->size)));
        if (!grows) {
            QCOMPARE(seen->size, QSize(420, 220));
            return;
        }
        QVERIFY(seen->size.width() >= 420 && seen->size.height() >= 220 && seen->size != QSize(420, 220));
    }

    // A text taller than the whole screen scrolls inside a box of the screen's size.
    void box_taller_than_the_screen_scrolls() {
        const QString message = QString("A line of a very long report.\n").repeated(200).trimmed();
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        CyberMessageBox box("Report", message, false, nullptr, BoxColors::draw(), screen);
        auto* area = box.findChild<QScrollArea*>();
        QVERIFY(area);
        QVERIFY2(box.height() <= screen.height(), qPrintable(QString("%1 > %2, scroll %3, min %4")
            .arg(box.height()).arg(screen.height()).arg(area->height()).arg(area->minimumSizeHint().height())));
        QVERIFY(box.width() <= screen.width());
        QCOMPARE(qobject_cast<QLabel*>(area->widget())->text(), message);
    }

    // The test helper itself: asking for a button the box lacks fails the test and closes the box
    // (the box's caller hears of it instead of waiting for the time limit); an answer armed in an earlier test
    // does not answer a later test's box.
    void helper_fails_on_a_missing_button() {
        auto seen = test::answer_next_box("YES");  // an information box has only OK
        QEXPECT_FAIL("", "the helper reports the missing button", Continue);
        bool closed = false;
        showinfo("Info", "only OK here", nullptr, [&] { closed = true; });
        QTRY_VERIFY(closed);
        QVERIFY(!seen->answered);
        QCOMPARE(seen->title, QStringLiteral("Info"));
    }
    void helper_arms_for_one_test_only_a() { stale = test::answer_next_box("NO", {}, 60000); }
    void helper_arms_for_one_test_only_b() {
        auto mine = test::answer_next_box("YES");
        std::optional<bool> answer;
        askyesno("Question", "answered by this test", [&](bool yes) { answer = yes; });
        QTRY_VERIFY(answer);
        QVERIFY(*answer);
        QVERIFY(mine->answered);
        QVERIFY(!stale->answered);
    }

    // Colours are drawn fresh per box, in role order, each from its own list.
    void colours_come_from_their_lists() {
        auto in = [](const auto& list, const QString& c) {
            return std::any_of(list.begin(), list.end(), [&](const char* e) { return c == QLatin1String(e); });
        };
        for (int i = 0; i < 50; ++i) {
            const BoxColors c = BoxColors::draw();
            QVERIFY(in(BG_COLORS, c.background));
            QVERIFY(in(NEON_COLORS, c.neon));
            QVERIFY(in(NEON_COLORS, c.title));
            QVERIFY(in(TEXT_COLORS, c.text));
            QVERIFY(in(NEON_COLORS, c.button));
        }
        seed_random(99);
        const BoxColors drawn = BoxColors::draw();
        seed_random(99);
        QCOMPARE(drawn.background, random_color(BG_COLORS));
        QCOMPARE(drawn.neon, random_color(NEON_COLORS));
        QCOMPARE(drawn.title, random_color(NEON_COLORS));
        QCOMPARE(drawn.text, random_color(TEXT_COLORS));
        QCOMPARE(drawn.button, random_color(NEON_COLORS));
    }

    void no_button_is_fill_fixed() {
        CyberMessageBox box("Q", "?", true, nullptr, BoxColors::draw());
        QVERIFY(box.button("YES"));
        QVERIFY(box.button("NO"));
        QVERIFY(!box.button("OK"));
        QVERIFY(box.button("NO")->styleSheet().contains("#FF3366"));
        QVERIFY(box.button("NO")->styleSheet().contains("#FF6600"));
        QVERIFY(box.button("YES")->styleSheet().contains(box.colors().button));
    }

    // A question from a worker thread is asked on the UI thread, and its answer goes to the
    // asker's step there.
    void question_from_a_worker() {
        auto seen = test::answer_next_box("YES");
        std::atomic<int> answer{-1};
        std::atomic<bool> answered_on_ui{false};
        std::thread worker([&] {
            askyesno("Worker", "asks", [&](bool yes) {
                answered_on_ui = on_ui_thread();
                answer = yes ? 1 : 0;
            });
        });
        worker.join();  // returns without waiting for the answer
        QTRY_COMPARE(answer.load(), 1);
        QVERIFY(answered_on_ui);
        QVERIFY(seen->answered);
        auto info = test::answer_next_box("OK");
        std::thread([] { showinfo("Worker", "tells"); }).join();  // returns without waiting
        QTRY_VERIFY(info->answered);
    }

    // A box left open by the caller's parent going away still answers (as unanswered).
    void parent_destroyed_while_waiting() {
        auto* parent = new QWidget;
        parent->show();
        QTimer::singleShot(0, parent, [parent] { parent->deleteLater(); });
        std::optional<bool> answer;
        askyesno("Gone", "parent goes away", parent, [&](bool yes) { answer = yes; });
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, false);
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
