// The theme kit's tables and factories, colour emoji, and the toolbar read-outs.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <set>
#include <stdexcept>

#include "common/random.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/widgets.h"

using namespace rc;

namespace {

// The channels add up to 765 at most. A near-black pixel such as (20, 20, 20) makes 60 and does
// not count, so faint antialiasing on the black background is not taken for ink.
bool lit(QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60; }

// Grey and white have saturation 0, so glyphs drawn in white do not count, however bright they
// are. The limit on the value leaves out dark edge pixels, whose hue means little.
int coloured_pixels(const QImage& image) {
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.hsvSaturation() > 120 && c.value() > 120) ++coloured;
        }
    return coloured;
}

}  // namespace

// The cases climb from tables to what is built on them: colours, presets that name colours, themes
// drawn from presets, and factories that take a theme. The emoji tests draw into images and count
// pixels, because only the drawn result shows whether a glyph came out in colour. The read-out
// tests look straight at the label members of the two toolbar widgets.
class TestThemeKit : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the other cases and after QTEST_MAIN has made the
    // application. The tests that look for coloured pixels depend on it, so it has to keep this
    // name.
    void initTestCase() { install_emoji_fonts(); }

    void named_colours_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("colour");
        // The rows stand in table order and carry their number as index, so moving a colour within
        // CYBER_COLORS fails just as changing its code does. A new colour needs a row here and a
        // new count, both in the loop below and in the size check.
        const char* rows[][2] = {{"neon_green", "#00CC66"}, {"matrix_green", "#00FF88"}, {"aqua", "#00FFCC"},
                                 {"cyan", "#00CCFF"},       {"blue", "#0088FF"},         {"violet", "#AA55FF"},
                                 {"purple", "#CC88FF"},     {"orange", "#FF9900"},       {"red", "#FF3355"},
                                 {"white", "#E8FFF5"},      {"black", "#090A10"},        {"dark", "#11131C"},
                                 {"panel", "#151824"}};
        for (int i = 0; i < 13; ++i) QTest::newRow(rows[i][0]) << i << rows[i][0] << rows[i][1];
    }
    void named_colours() {
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(QString, colour);
        QCOMPARE(CYBER_COLORS.size(), std::size_t(13));
        const auto& entry = CYBER_COLORS.entries().at(static_cast<std::size_t>(index));
        QCOMPARE(QString::fromStdString(entry.first), key);
        QCOMPARE(entry.second, colour);
        QCOMPARE(CYBER_COLORS[key.toStdString()], colour);
    }

    // The lookup throws and does not add an empty entry as operator[] of std::map would, so a
    // mistyped key shows up at once.
    void unknown_colour_key_is_an_error() { QVERIFY_THROWS_EXCEPTION(std::out_of_range, CYBER_COLORS["pink"]); }

    void presets_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("resolved");  // accent, button, hover, border
        // Presets hold colour names, and the rows list the codes these lead to: the first one is
        // neon_green, neon_green, matrix_green, neon_green. The 13 codes all differ, so each
        // points back to one name. Row tags count from 1, the index from 0.
        QTest::newRow("1") << 0 << QStringList{"#00CC66", "#00CC66", "#00FF88", "#00CC66"};
        QTest::newRow("2") << 1 << QStringList{"#00FFCC", "#00CCFF", "#00FFCC", "#00FFCC"};
        QTest::newRow("3") << 2 << QStringList{"#AA55FF", "#CC88FF", "#AA55FF", "#AA55FF"};
        QTest::newRow("4") << 3 << QStringList{"#FF9900", "#FF9900", "#FF3355", "#FF9900"};
        QTest::newRow("5") << 4 << QStringList{"#E8FFF5", "#00FFCC", "#00CCFF", "#00FFCC"};
    }
    void presets() {
        QFETCH(int, index);
        QFETCH(QStringList, resolved);
        QCOMPARE(CYBER_PRESETS.size(), std::size_t(5));
        const CyberPreset& p = CYBER_PRESETS.at(static_cast<std::size_t>(index));
        QCOMPARE((QStringList{CYBER_COLORS[p.accent], CYBER_COLORS[p.button], CYBER_COLORS[p.hover], CYBER_COLORS[p.border]}),
                 resolved);
    }

    void style_records() {
        QCOMPARE(CYBER_PANEL.bg, QString("#151824"));
        QCOMPARE(CYBER_PANEL.border, QString("#00FFCC"));
        QCOMPARE(CYBER_PANEL.radius, 12);
        QCOMPARE(CYBER_TITLE.font.family, QString("Orbitron"));
        QCOMPARE(CYBER_PROGRESS.background, QString("#11131C"));
        QCOMPARE(CYBER_PROGRESS.colors, (QStringList{"#00FFFF", "#00FFAA", "#00FF55", "#AAFF00", "#FFFF00"}));
        QCOMPARE(CYBER_PROGRESS.height, 18);
        // This is a value of its own, not the named red #FF3355. The progress colours are also
        // codes outside the named table, so a change to CYBER_COLORS does not carry over to what
        // is expected here.
        QCOMPARE(CYBER_STATUS.error, QString("#FF3366"));
    }

    // Every theme: keys in order, the four roles from one preset, bg/panel from their choices.
    void random_themes() {
        // Seeded before the first draw, so that the checks after the loop, which want every choice
        // to have turned up, do not depend on luck.
        seed_random(5);
        std::set<QString> bgs, panels;
        std::set<int> presets_seen;
        for (int n = 0; n < 300; ++n) {
            const CyberTheme t = random_theme();
            const auto items = t.items();
            QStringList keys;
            for (const auto& item : items) keys << item.first;
            QCOMPARE(keys, (QStringList{"bg", "panel", "accent", "button", "hover", "border", "text", "font"}));
            // All four roles have to agree with the same preset: a theme that took its accent from
            // one and its button from another leaves -1. The five accents differ, so no theme can
            // match two presets.
            int match = -1;
            for (int i = 0; i < 5; ++i) {
                const CyberPreset& p = CYBER_PRESETS[static_cast<std::size_t>(i)];
                if (CYBER_COLORS[p.accent] == t.accent && CYBER_COLORS[p.button] == t.button &&
                    CYBER_COLORS[p.hover] == t.hover && CYBER_COLORS[p.border] == t.border)
                    match = i;
            }
            QVERIFY(match >= 0);
            presets_seen.insert(match);
            QVERIFY(t.bg == "#090A10" || t.bg == "#11131C");
            QVERIFY(t.panel == "#151824" || t.panel == "#090A10" || t.panel == "#11131C");
            QCOMPARE(t.text, QString("#E8FFF5"));
            QCOMPARE(t.font, QString("Consolas"));
            bgs.insert(t.bg);
            panels.insert(t.panel);
        }
        QCOMPARE(presets_seen.size(), std::size_t(5));
        QCOMPARE(bgs.size(), std::size_t(2));
        QCOMPARE(panels.size(), std::size_t(3));
    }

    void window_factory_geometry_data() {
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QString() << QSize(420, 220);
        QTest::newRow("given") << "600x300+10+20" << QSize(600, 300);
    }
    void window_factory_geometry() {
        QFETCH(QString, geometry);
        QFETCH(QSize, size);
        QWidget parent;
        // An empty geometry selects the call without that argument, so the size of 420 by 220
        // comes from the factory's default and not from the test. The theme is returned with the
        // window, and a caller can hand it on to the label and button factories.
        auto [window, theme] = geometry.isEmpty() ? cyber_window(&parent, "Ports") : cyber_window(&parent, "Ports", geometry);
        QCOMPARE(window->windowTitle(), QString("Ports"));
        QCOMPARE(window->size(), size);
        QVERIFY(window->isWindow());
        QVERIFY(!window->isVisible());
        QVERIFY(window->styleSheet().contains(theme.panel));
    }

    void geometry_text() {
        QWidget w;
        // Each plus is a separator and the number after it may carry its own minus, so "+-5+-7"
        // means x = -5 and y = -7. Text that does not parse, as further down, gives false and
        // leaves the size as it was.
        QVERIFY(apply_geometry(&w, "300x200+-5+-7"));
        QCOMPARE(w.size(), QSize(300, 200));
        QCOMPARE(w.pos(), QPoint(-5, -7));
        QVERIFY(!apply_geometry(&w, "300 by 200"));
        QCOMPARE(w.size(), QSize(300, 200));
    }

    void label_factory_data() {
        QTest::addColumn<bool>("accent");
        QTest::newRow("normal") << false;
        QTest::newRow("accent") << true;
    }
    void label_factory() {
        QFETCH(bool, accent);
        QWidget parent;
        CyberTheme theme = random_theme();
        // The fifth preset has the accent #E8FFF5, which is also the text colour. If that one were
        // drawn, the style check below could not tell an accent label from a normal one, so a
        // different accent is put in.
        theme.accent = "#AA55FF";
        QLabel* label = accent ? cyber_label(&parent, "Hi", theme, 12, true) : cyber_label(&parent, "Hi", theme);
        QCOMPARE(label->text(), QString("Hi"));
        QCOMPARE(label->font().pixelSize(), 12);
        QCOMPARE(label->font().bold(), accent);
        QVERIFY(label->styleSheet().contains(accent ? theme.accent : theme.text));
        QCOMPARE(label->font().families().first(), QString("Consolas"));
    }

    void button_factory() {
        QWidget parent;
        const CyberTheme theme = random_theme();
        int runs = 0;
        QPushButton* b = cyber_button(&parent, "Go & run", [&] { ++runs; }, theme);
        QCOMPARE(b->font().pixelSize(), 11);
        QVERIFY(b->font().bold());
        // Qt reads a single & in a button text as the mark of a shortcut letter and does not show
        // it, so the factory doubles it.
        QCOMPARE(b->text(), QString("Go && run"));
        const QString sheet = b->styleSheet();
        QVERIFY(sheet.contains(QString("border: 1px solid %1").arg(theme.border)));
        QVERIFY(sheet.contains(theme.button) && sheet.contains(theme.hover) && sheet.contains(theme.text));
        b->click();
        QCOMPARE(runs, 1);
        // Qt does not support exceptions that pass through its signal delivery, so the factory's
        // handler has to catch them itself. No check follows the click: getting to the end of the
        // function is the result.
        QPushButton* failing = cyber_button(&parent, "Boom", [] { throw std::runtime_error("x"); }, theme);
        failing->click();  // must not escape the click handler
    }

    void emoji_detection_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("emoji");
        QTest::newRow("high voltage") << QString("\u26A1 Saved") << true;
        QTest::newRow("sun with selector") << QString("\u2600\uFE0F") << true;
        QTest::newRow("floppy") << QString("💾 SAVE") << true;
        // Digits, #, *, © and ® carry Unicode's Emoji property, so a detector built on that
        // property alone would take channel numbers for emoji. This row and the two below keep
        // ordinary interface text out.
        QTest::newRow("digits and signs") << QString("0123 #* ©®") << false;
        QTest::newRow("arrow") << QString("← Shift all channels directly.") << false;
        QTest::newRow("units") << QString("280 µmol/m²s 38°C –") << false;
    }
    void emoji_detection() {
        QFETCH(QString, text);
        QFETCH(bool, emoji);
        QCOMPARE(has_emoji(text), emoji);
    }

    // Emoji that the text fonts carry in black and white still show in colour in labels,
    // buttons (also with a style sheet) and check boxes.
    void emoji_render_in_colour_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        for (const QString& t : {QString("\u26A1"), QString("\u2600\uFE0F")}) {
            QTest::newRow(qPrintable("label " + t)) << 0 << t;
            QTest::newRow(qPrintable("styled button " + t)) << 1 << t;
            QTest::newRow(qPrintable("check box " + t)) << 2 << t;
        }
    }
    void emoji_render_in_colour() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QWidget host;
        // Black and white only, so saturated pixels can come from nothing but the emoji. The
        // widgets are plain Qt classes made without the kit's factories, which means the colour
        // must not depend on those.
        host.setStyleSheet("QWidget { background: #000000; color: #FFFFFF; }");
        QWidget* w = nullptr;
        if (kind == 0) w = new QLabel(text + " OK", &host);
        if (kind == 1) {
            auto* b = new QPushButton(text + " OK", &host);
            b->setStyleSheet("QPushButton { background: #000000; color: #FFFFFF; border: 1px solid #FFFFFF; }");
            w = b;
        }
        if (kind == 2) w = new QCheckBox(text + " OK", &host);
        // The font is set before the resize because sizeHint depends on it. grab() then renders
        // the widget although the host is not shown.
        w->setFont(ui_font("Consolas", 24, true));
        w->resize(w->sizeHint() + QSize(40, 10));
        host.resize(w->size());
        const QImage image = host.grab().toImage();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)).hsvSaturation() > 120 && QColor(image.pixel(x, y)).value() > 120) ++coloured;
        QVERIFY2(coloured > 20, qPrintable(QString("coloured pixels: %1").arg(coloured)));
    }

    // Widgets size an emoji text by the text font, whose black-and-white emoji are narrower than
    // the colour ones: the colour text still stays inside the room it was given, on one line and
    // wrapped (where a wider emoji would push a word onto an extra line), and stays in colour.
    void emoji_text_stays_in_its_room_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("one line") << QString("\u26A1\u2600\uFE0F\u26A1 READY") << false;
        QTest::newRow("label sized line") << QString("\u26A1 Saved") << false;
        QTest::newRow("wrapped") << QString("\u26A1\u26A1\u26A1\u26A1 \u2601\u2601\u2601\u2601 \u26A0\u26A0\u26A0\u26A0 "
                                            "\u2699\u2699\u2699\u2699 \u26A1\u26A1\u26A1\u26A1 end")
                                 << true;
    }
    void emoji_text_stays_in_its_room() {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        const QFont font = ui_font("Consolas", 20);
        const QFontMetrics metrics(font);
        const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? int(Qt::TextWordWrap) : 0);
        // The room a label would take: its text measured with the text font (wrapped at the width
        // of one emoji word and its blank).
        const int wrap_width = metrics.horizontalAdvance("\u26A1\u26A1\u26A1\u26A1 ");
        // The height of 10000 sets no limit, so the measured height is that of all the wrapped
        // lines. The width is taken as given there, because boundingRect returns the extent of the
        // text and not the width it was wrapped at.
        const QSize room = wrap ? QSize(wrap_width, metrics.boundingRect(QRect(0, 0, wrap_width, 10000), flags, text).height())
                                : metrics.boundingRect(QRect(0, 0, 10000, 100), flags, text).size();
        const QRect rect(QPoint(40, 40), room);
        // The rect starts at (40, 40), which leaves 40 px to the left, right and above and 160 px
        // below. Text that leaves its room therefore lands on the image and is counted, with space
        // for extra wrapped lines.
        QImage image(room + QSize(80, 200), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::white);
            draw_text(&painter, rect, flags, text);
        }
        const QRect allowed = rect.adjusted(-1, -1, 1, 1);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!allowed.contains(x, y) && lit(image.pixel(x, y))) ++outside;
        QVERIFY2(outside == 0, qPrintable(QString("pixels drawn outside the room: %1").arg(outside)));
        // Backs up the check above: drawing nothing at all, or only white glyphs, would also leave
        // no pixel outside.
        QVERIFY(coloured_pixels(image.copy(rect)) > 20);
        // Drawn again from the kept layout, the picture is the same.
        QImage again(image.size(), QImage::Format_RGB32);
        again.fill(Qt::black);
        {
            QPainter painter(&again);
            painter.setFont(font);
            painter.setPen(Qt::white);
            // Rect, flags, text and font are those of the first call, as a kept layout requires. A
            // layout that the first drawing had changed, for example by shrinking it a second
            // time, would show up as a difference.
            draw_text(&painter, rect, flags, text);
        }
        QCOMPARE(again, image);
    }

    // Text views (the log) get emoji in colour through the cursor helper; the text stays plain.
    void text_view_emoji_in_colour() {
        QTextDocument document;
        document.setDefaultFont(ui_font("Consolas", 20));
        QTextCursor cursor(&document);
        QTextCharFormat format;
        format.setForeground(QColor("#FFFFFF"));
        // The tags have to come out as typed, not as bold text. The newline at the end starts an
        // empty second block, which toPlainText turns back into a newline and which adds no
        // fragment to the lists below.
        const QString line = QString("[12:00:00] \u26A0\uFE0F <b>Warnung</b> \u26A1\n");
        insert_plain_text(cursor, line, format);
        QCOMPARE(document.toPlainText(), line);
        QStringList emoji_parts, text_parts;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QCOMPARE(fragment.charFormat().foreground().color(), QColor("#FFFFFF"));
                (fragment.charFormat().fontFamilies().toStringList() == QStringList{"Noto Color Emoji"} ? emoji_parts
                                                                                                     : text_parts)
                    << fragment.text();
            }
        // The selector U+FE0F has to stay in one fragment with its sign. The text around the emoji
        // keeps its blanks, so the parts put together again give the line without its newline.
        QCOMPARE(emoji_parts, (QStringList{"\u26A0\uFE0F", "\u26A1"}));
        QCOMPARE(text_parts, (QStringList{"[12:00:00] ", " <b>Warnung</b> "}));
        QImage image(600, 60, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        document.drawContents(&painter);
        painter.end();
        QVERIFY(coloured_pixels(image) > 40);
    }

    // ---- read-outs ----

    void readouts_before_update() {
        QWidget bar;
        AquaristikLeftWidget left(&bar);
        AquaristikRightWidget right(&bar);
        // These are the texts shown until the first update, and an update writes some of them
        // differently: 38°C becomes 38.0°C, and the caption "LED Load:" becomes "realLoad :".
        const std::pair<QLabel*, QString> rows[] = {
            {left.lbl_sun_icon, "\u2600\uFE0F"},  {left.lbl_sun_text, "Phase: RAMP UP (Dawn)"},
            {left.lbl_time_icon, "⏳"},           {left.lbl_time_text, "Next : MIDDAY HIGH (11:15)"},
            {left.lbl_par_icon, "🌱"},            {left.lbl_par_text, "PAR  : 280 \u00B5mol/m\u00B2s"},
            {right.lbl_temp_icon, "🌡\uFE0F"},    {right.lbl_temp_text, "Controller: 38\u00B0C"},
            {right.lbl_wifi_icon, "📶"},          {right.lbl_wifi_text, "Wi-Fi : -54 dBm"},
            {right.lbl_load_icon, "💡"},          {right.lbl_load_text, "LED Load: 0 %"},
        };
        for (const auto& [label, text] : rows) QCOMPARE(label->text(), text);
        // Sizes in the widget layer's pixels, as everywhere in the theme kit: 12.
        for (const auto& [label, text] : rows) QCOMPARE(label->font().pixelSize(), 12);
    }

    void hardware_texts_data() {
        QTest::addColumn<double>("temp");
        QTest::addColumn<bool>("load_is_float");
        QTest::addColumn<double>("load");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("whole load") << 38.0 << false << 37.0
                                    << QStringList{"Controller: 38.0\u00B0C", "Wi-Fi : -54 dBm", "realLoad : 37 %"};
        QTest::newRow("floating load") << 38.0 << true << 37.4
                                       << QStringList{"Controller: 38.0\u00B0C", "Wi-Fi : -54 dBm", "realLoad : 37.4 %"};
        QTest::newRow("floating whole load") << 41.25 << true << 40.0
                                             << QStringList{"Controller: 41.25\u00B0C", "Wi-Fi : -54 dBm", "realLoad : 40.0 %"};
    }
    void hardware_texts() {
        QFETCH(double, temp);
        QFETCH(bool, load_is_float);
        QFETCH(double, load);
        QFETCH(QStringList, rows);
        QWidget bar;
        AquaristikRightWidget right(&bar);
        // The type of the last argument decides how the load is written: the int 37 gives "37 %",
        // the double 40.0 gives "40.0 %". The column holds doubles for both, so the flag picks the
        // call, and without the cast the whole load would gain a decimal.
        if (load_is_float) right.update_hardware(temp, -54, load);
        else right.update_hardware(temp, -54, static_cast<int>(load));
        QCOMPARE((QStringList{right.lbl_temp_text->text(), right.lbl_wifi_text->text(), right.lbl_load_text->text()}), rows);
        QCOMPARE(right.lbl_load_icon->text(), QString("💡"));
    }

    void phase_texts_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("midday") << "MIDDAY HIGH"
                                << QStringList{"Phase: MIDDAY HIGH", "Next : NEXT STEP (14:30)", "PAR  : 296 \u00B5mol/m\u00B2s"};
        // An empty phase is shown as empty, with the blank after the colon kept. The label does
        // not go back to the text it had before the first update.
        QTest::newRow("empty phase") << ""
                                     << QStringList{"Phase: ", "Next : NEXT STEP (14:30)", "PAR  : 296 \u00B5mol/m\u00B2s"};
    }
    void phase_texts() {
        QFETCH(QString, phase);
        QFETCH(QStringList, rows);
        QWidget bar;
        AquaristikLeftWidget left(&bar);
        left.update_data(phase, "NEXT STEP (14:30)", 296);
        QCOMPARE((QStringList{left.lbl_sun_text->text(), left.lbl_time_text->text(), left.lbl_par_text->text()}), rows);
    }

    // A label whose text changes every tick stays exactly at the size its text needs, and a new
    // text of the same size asks for no layout pass of the window.
    void ticking_label_keeps_its_size_without_layout_passes() {
        // The filter returns false, so the events it counts still reach the window and the layout
        // works as usual. A local class cannot have Q_OBJECT, and needs none here, as eventFilter
        // is an ordinary virtual function.
        struct LayoutRequests : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::LayoutRequest) ++count;
                return false;
            }
        };
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* clock = new QLabel(QStringLiteral("00:00"));
        clock->setFont(ui_font(QStringLiteral("Consolas"), 24, true));
        // Another helper object on the label (as an opaque ticking label has) is not taken for
        // the label's remembered sizes.
        auto* other = new QObject(clock);
        other->setObjectName(QStringLiteral("other helper"));
        row->addWidget(clock);
        // The stretch takes up the spare width. Without it the layout would give that width to the
        // label, whose size could then not equal its sizeHint.
        row->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This first change comes before the counter is installed: whatever layout pass it asks
        // for is worked off by processEvents and stays out of the count.
        set_ticking_label_text(clock, QStringLiteral("00:25"));
        QCoreApplication::processEvents();
        QCOMPARE(clock->size(), clock->sizeHint());
        LayoutRequests requests;
        window.installEventFilter(&requests);
        for (const char* t : {"00:51", "01:16", "01:42"}) set_ticking_label_text(clock, QString::fromLatin1(t));
        // Layout requests are posted, not sent directly, so a count of 0 means something only once
        // the event queue has been worked off.
        QCoreApplication::processEvents();
        QCOMPARE(requests.count, 0);
        QCOMPARE(clock->text(), QStringLiteral("01:42"));
        // A text that needs more room gets it.
        set_ticking_label_text(clock, QStringLiteral("01:42 (paused)"));
        QCoreApplication::processEvents();
        QCOMPARE(clock->size(), clock->sizeHint());
        // This also proves that the filter does see layout requests, so the 0 further up did not
        // come from a counter that never counts.
        QVERIFY(requests.count > 0);
    }
};

// Makes the QApplication before the first case runs; the fonts and widgets in the cases above
// cannot be used without it.
QTEST_MAIN(TestThemeKit)
#include "test_theme_kit.moc"
