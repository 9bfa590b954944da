// Every kind of tooltip the program shows, on the real widgets of the main window and its pop-ups:
// Qt's (a widget's tooltip text: a cut label, a channel bar, the port selector's radio button, the
// load browser's path) and the program's own tooltip window (a slot button, the FADE switch). Each
// is grabbed as pixels: its ground is opaque, its text reads on it, and its digits and blanks come
// from the text font, not from the colour emoji font.
#include <QtTest>

#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTextLayout>
#include <QToolTip>

#include "app/main_window.h"
#include "common/app_paths.h"
#include "fakes/editor_window.h"
#include "fakes/pixels.h"
#include "fakes/window_parts.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/provisioning/port_selector.h"
#include "ui/provisioning/window_installer.h"
#include "ui/sidebars/load_browser.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "ui/theme/theme_table.h"

using namespace rc;

namespace {

// Qt's tooltip label while it shows.
QWidget* shown_qt_tip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

// Qt's tooltip of `widget`, as the pointer resting on the widget's middle shows it.
QWidget* qt_tip_of(QWidget* widget) {
    QToolTip::hideText();
    const QPoint middle = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, middle, widget->mapToGlobal(middle));
    QApplication::sendEvent(widget, &event);
    return shown_qt_tip();
}

// What the pixels of a tooltip show: whether every pixel is opaque, its ground (the commonest
// colour inside its border) and the strongest contrast of a pixel there to that ground. The tip
// shows a plain text of digits and letters for it, so that no pixel of a colour emoji in its own
// text counts as text.
struct TipPicture {
    bool opaque = true;
    QColor border, ground;
    double contrast = 1;
};

TipPicture picture_of(QWidget* tip) {
    auto* label = qobject_cast<QLabel*>(tip);
    if (label) label->setText(QStringLiteral("12:00 FADE 100% 0123456789"));
    const QImage image = tip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    TipPicture seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seen.opaque &= qAlpha(image.pixel(x, y)) == 255;
    seen.border = image.pixelColor(0, image.height() / 2);
    const QRect inside = image.rect().adjusted(1, 1, -1, -1);
    seen.ground = test::commonest_colour(image, inside);
    seen.contrast = test::sharpest_contrast(image, inside, seen.ground);
    return seen;
}

// The families that draw `text` in `font`.
QStringList families_drawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
    return families;
}

void verify_reads(QWidget* tip, const QString& what) {
    QVERIFY2(tip && tip->isVisible(), qPrintable(what + ": no tooltip"));
    const TipPicture seen = picture_of(tip);
    QVERIFY2(seen.opaque, qPrintable(what + ": a ground that is not opaque"));
    QVERIFY2(seen.border == QColor(theme::TOOLTIP.border), qPrintable(what + ": a border of " + seen.border.name()));
    QVERIFY2(seen.contrast >= 4.5, qPrintable(QStringLiteral("%1: text %2:1 on %3").arg(what).arg(seen.contrast, 0, 'f', 2).arg(seen.ground.name())));
    const QStringList families = families_drawing(QStringLiteral("0123456789 %"), tip->font());
    QVERIFY2(!families.contains(QStringLiteral("Noto Color Emoji")), qPrintable(what + ": digits from " + families.join(", ")));
}

enum class Kind { StepBarHint, ChannelBar, PortRadio, LoadPath, SlotButton, FadeSwitch };

}  // namespace

Q_DECLARE_METATYPE(Kind)

class TestTooltips : public QObject {
    Q_OBJECT
    std::unique_ptr<test::EditorWindow> window_;

private slots:
    void initTestCase() {
        install_emoji_fonts();  // as the program's start does
        window_ = std::make_unique<test::EditorWindow>();
        window_->app->resize(1366, 720);
        window_->app->edit_step(window_->mode->steps[1]);
        QTRY_VERIFY(window_->ed->edit_frame->isVisible());
    }
    void cleanupTestCase() { window_.reset(); }
    void cleanup() {
        QToolTip::hideText();
        window_->app->_show_tooltip({}, QString());
    }

    void each_kind_reads_data();
    void each_kind_reads();
    void every_widget_of_the_window_has_a_readable_tooltip();
};

void TestTooltips::each_kind_reads_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("Qt's: the step bar's cut hint") << Kind::StepBarHint;
    QTest::newRow("Qt's: a channel bar's cut text") << Kind::ChannelBar;
    QTest::newRow("Qt's: the port selector's cut radio button") << Kind::PortRadio;
    QTest::newRow("Qt's: the load browser's cut path") << Kind::LoadPath;
    QTest::newRow("own window: a slot button") << Kind::SlotButton;
    QTest::newRow("own window: the FADE switch") << Kind::FadeSwitch;
}

void TestTooltips::each_kind_reads() {
    QFETCH(Kind, kind);
    VuvoDIVApp& app = *window_->app;
    QWidget* tip = nullptr;
    QString what;
    switch (kind) {
    case Kind::StepBarHint: {
        QLabel* hint = nullptr;
        for (auto* label : window_->ed->edit_frame->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("← Shift"))) hint = label;
        QVERIFY(hint);
        hint->setFixedWidth(60);  // as a narrow window leaves it
        QTRY_COMPARE(hint->width(), 60);
        tip = qt_tip_of(hint);
        break;
    }
    case Kind::ChannelBar: {
        auto* bar = test::bars_widget(app)->findChild<ChannelBarCanvas*>();
        QVERIFY(bar);
        bar->setFixedWidth(120);
        QTRY_COMPARE(bar->width(), 120);
        bar->grab();  // the bar names its cut text as its tooltip when it paints
        tip = qt_tip_of(bar);
        break;
    }
    case Kind::PortRadio: {
        QVERIFY(app.installer());
        UsbDeviceRecord record;
        record.device = QStringLiteral("/dev/serial/by-id/usb-Espressif_USB_JTAG_serial_debug_unit_F4:12:FA:00:11:22-if00");
        record.vid = 0x303A;
        record.pid = 0x1001;
        auto* selector = new PortSelectorWindow(*app.installer(), &app, {record});
        selector->show();
        QTRY_VERIFY(selector->isVisible());
        QVERIFY(!selector->rows.front().radio->toolTip().isEmpty());
        tip = qt_tip_of(selector->rows.front().radio);
        break;
    }
    case Kind::LoadPath: {
        const QString deep = QDir(app_paths().presets_dir).filePath(QStringLiteral("a rather long folder name/and one more below it/and a third"));
        QVERIFY(QDir().mkpath(deep));
        LoadBrowserPanel::Actions actions;
        actions.open_folder = [](const QString&) {};
        actions.load = [](const QString&, LoadBrowserPanel*) {};
        auto* panel = new LoadBrowserPanel(&app, deep, std::move(actions));
        panel->show();
        panel->lbl_path->setFixedWidth(200);
        QTRY_COMPARE(panel->lbl_path->width(), 200);
        panel->lbl_path->grab();
        tip = qt_tip_of(panel->lbl_path);
        break;
    }
    case Kind::SlotButton: {
        QPushButton* slot = test::sidebar(app)->mode_buttons.front();
        fire_enter(slot, slot->mapToGlobal(QPoint(5, 5)));
        tip = app.open_tooltip();
        break;
    }
    case Kind::FadeSwitch: {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), window_->ed->fade_btn->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(window_->ed->fade_btn, &enter);
        tip = app.open_tooltip();
        break;
    }
    }
    verify_reads(tip, QString::fromLatin1(QTest::currentDataTag()));
}

// Any widget of the window, given a tooltip text, shows it in the tooltip look: no style sheet
// of the widget or of those around it reaches Qt's tooltip label.
void TestTooltips::every_widget_of_the_window_has_a_readable_tooltip() {
    VuvoDIVApp& app = *window_->app;
    int checked = 0;
    QList<QPointer<QWidget>> widgets;
    for (QWidget* w : app.findChildren<QWidget*>()) widgets << w;
    for (const QPointer<QWidget>& w : widgets) {
        if (!w || !w->isVisible() || w->isWindow()) continue;
        const QString before = w->toolTip();
        w->setToolTip(QStringLiteral("12:00 FADE 100%"));
        QWidget* tip = qt_tip_of(w);
        w->setToolTip(before);
        const QString what = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        verify_reads(tip, what);
        if (QTest::currentTestFailed()) return;
        ++checked;
        if (checked % 50 == 0) QCoreApplication::processEvents();  // the tooltip labels hidden meanwhile go
    }
    QVERIFY(checked > 100);
}

QTEST_MAIN(TestTooltips)
#include "test_tooltips.moc"
