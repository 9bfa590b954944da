/*
 * Puts a running job's firmware questions on the screen and carries the answers back to it. The
 * two asking calls refuse to run on the UI thread; from a job they hand a closure to ask_ui and
 * wait for the value given to its answer callback. The selector answers when it is destroyed, so
 * confirming and merely closing end on one path: a confirmed firmware is stored in a shared value
 * first, and the destruction hands over whatever that value holds. Inside the window a click on a
 * row sets choice, and the confirm button lets the manager turn choice into a firmware.
 */
#include "ui/analysis/firmware_windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/console.h"
#include "common/jobs.h"
#include "common/numbers.h"
#include "common/random.h"
#include "common/threading.h"
#include "ui/analysis/configure_events.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/cyber_windows.h"
#include "ui/theme/theme_table.h"

namespace rc {

namespace {

// The fixed size serves three places: the window itself, the centring in selector_position, and
// the height the constructor shares out among the rows. A smaller height means fewer rows made.
constexpr int kWidth = 520;
constexpr int kHeight = 500;


// The selector goes by object name, so a row is styled only because the constructor names its
// frame firmwareRow.
QString row_style(const QString& color) {
    return theme::panel_sheet(QStringLiteral("QFrame#firmwareRow"), color, 8);
}

// A row's radio button in its colours where they read on the row's ground (a chosen row takes a
// light colour): its text, its text under the pointer and the ring of its indicator.
QString radio_style(const QString& ground) {
    const QColor fill(ground);
    const auto ink = [&](theme::Colour own) { return readable_text_on(fill, QColor(own), SMALL_TEXT_CONTRAST).name(); };
    return theme::firmware_radio_sheet(ink(theme::WHITE), ink(theme::SKY), ink(theme::AQUA));
}

// Adds no fields: what a call needs is captured by its closures, so one instance can serve all
// callers.
class QtFirmwareWindows : public FirmwareWindows {
public:
    Json choose_firmware(FirmwareManager& manager, const Json& controller) override {
        // Waiting here would block the event loop that has to show the window and deliver the
        // click, so the call gives up at once with null.
        if (on_ui_thread()) {
            console_line(QStringLiteral("❌ [FIRMWARE] The firmware selector waits for its answer: ask from a job"));
            return nullptr;
        }
        // The main window may be gone by the time the closure runs on the UI thread; the guard is
        // then null and the job gets a null answer instead of a window without an owner.
        QPointer<QWidget> parent(manager.parent);
        FirmwareManager* asking = &manager;  // waits in ask_ui while the window is open
        const std::optional<Json> chosen = ask_ui<Json>(manager.stop, [parent, asking, controller](std::function<void(Json)> answer) {
            if (!parent) {
                answer(nullptr);
                return;
            }
            auto* win = new FirmwareSelectorWindow(*asking, controller, parent);
            // Shared by the two handlers below, which live on after this closure has returned. It
            // stays null unless a firmware is confirmed.
            auto confirmed = std::make_shared<Json>(nullptr);
            win->on_confirm = [confirmed](const Json& fw) { *confirmed = fw; };
            // The window deletes itself on closing, so destroyed comes after the confirm button,
            // after a plain close and when the parent takes the window along. The waiting job is
            // answered in each case.
            QObject::connect(win, &QObject::destroyed, [confirmed, answer] { answer(*confirmed); });
            win->show();
        });
        // No answer at all and a window closed without a choice look the same to the caller: a
        // null Json.
        return chosen.value_or(nullptr);
    }
    std::optional<QString> pick_file(QWidget* parent, const QStringList& paths, const StopToken& stop) override {
        if (on_ui_thread()) {
            console_line(QStringLiteral("❌ [FIRMWARE] The firmware picker waits for its answer: ask from a job"));
            return std::nullopt;
        }
        QPointer<QWidget> guard(parent);
        using Pick = std::optional<QString>;
        // There are two layers of optional: the outer one is empty when ask_ui ends without an
        // answer, the inner one is what the picker answered. value_or folds them, so the caller
        // sees one empty result for both.
        return ask_ui<Pick>(stop, [guard, paths](std::function<void(Pick)> answer) {
                   cyber_firmware_picker(guard.data(), paths, answer);
               }).value_or(std::nullopt);
    }
    void show_message(QWidget* parent, const QString& title, const QString& text, const QString& kind) override {
        // Nothing is returned, so unlike the two questions above this works from either thread.
        // From a job the message is passed on through the job's progress function, with the parent
        // guarded because it may be gone by then.
        if (on_ui_thread()) {
            cyber_message(parent, title, text, kind);
            return;
        }
        QPointer<QWidget> guard(parent);
        this_job_progress()([guard, title, text, kind] { cyber_message(guard.data(), title, text, kind); });
    }
};

}  // namespace

FirmwareWindows& qt_firmware_windows() {
    // Made on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static QtFirmwareWindows windows;
    return windows;
}

QPoint selector_position(const QRect& main) {
    // A main window at x = 100 and 1280 wide gives 100 + 380 = 480. Flooring matters when the main
    // window is narrower: 401 wide gives -119 / 2 = -60, not the -59 of plain integer division.
    return {int(main.x() + floor_div(main.width() - kWidth, 2)), int(main.y() + floor_div(main.height() - kHeight, 2))};
}

FirmwareSelectorWindow::FirmwareSelectorWindow(FirmwareManager& manager, const Json& controller, QWidget* main_window)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint), manager_(manager), main_(main_window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("🧩 Firmware Selector"));
    // A default Json is null; with an empty array confirm_choice gets a list even when no row was
    // made.
    firmwares_ = Json::array();
    setFixedSize(kWidth, kHeight);
    follow_main_window();
    // The handler is registered on the main window, which may outlive this one; the guard turns
    // later calls into nothing.
    QPointer<FirmwareSelectorWindow> self(this);
    on_configure(main_window, [self] {
        if (self) self->follow_main_window();
    });
    setObjectName(QStringLiteral("firmwareSelector"));
    // A plain QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#firmwareSelector")));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* heading = new QLabel(this);
    set_label_text(heading, QStringLiteral("VUVODIV FIRMWARE SELECTOR\n") +
                                QString::fromStdString(printed_text(controller.value("display_name", Json()))));
    heading->setFont(ui_font(QStringLiteral("Consolas"), 14, true));
    heading->setStyleSheet(theme::label_sheet(theme::AQUA));
    heading->setAlignment(Qt::AlignCenter);
    box->addSpacing(15);
    box->addWidget(heading);
    box->addSpacing(15);
    auto* info = new QLabel(this);
    set_label_text(info, QStringLiteral("Recommended: ") + QString::fromStdString(printed_text(controller.value("recommended", Json()))));
    info->setFont(ui_font(QStringLiteral("Consolas"), 11));
    info->setStyleSheet(theme::label_sheet(theme::TEXT_MUTED));
    info->setAlignment(Qt::AlignCenter);
    box->addSpacing(5);
    box->addWidget(info);
    box->addSpacing(5);

    // Made before the rows: what the window's height leaves for them is known.
    confirm_button = new QPushButton(this);
    confirm_button->setText(QStringLiteral("🚀 Firmware auswählen"));
    confirm_button->setFont(ui_font(QStringLiteral("Consolas"), 11, true));
    confirm_button->setStyleSheet(theme::setup_action_sheet(QStringLiteral("background-color")));
    connect(confirm_button, &QPushButton::clicked, this, [this] { confirm_selection(); });
    // Applies the style sheet now, so that the size hint used below already includes it although
    // the button has not been shown yet.
    confirm_button->ensurePolished();
    left_out_label = new QLabel(this);
    left_out_label->setFont(ui_font(QStringLiteral("Consolas"), 10));
    left_out_label->setStyleSheet(theme::label_sheet(theme::TEXT_MUTED));
    left_out_label->setAlignment(Qt::AlignCenter);
    left_out_label->hide();
    // The extra 8 is the spacing of 4 above and 4 below the note, added when it is shown.
    const int note_height = left_out_label->sizeHint().height() + 8;
    // What remains of the height after the headings already laid out, the button and the 20 above
    // and below it. Any spacing changed further down must be changed here too.
    int room = kHeight - box->sizeHint().height() - 20 - confirm_button->sizeHint().height() - 20;

    // The window does not scroll, and a catalogue may list thousands of firmwares: a firmware gets
    // its row while the row fits above the confirm button (with the line saying how many were left
    // out, while more follow). The first row is always made.
    const auto listed = controller.is_object() ? controller.find("firmwares") : controller.end();
    // A named empty list lets `all` refer to either one without copying the catalogue. A missing
    // list, or one that is not an array, simply gives no rows.
    const Json no_firmwares = Json::array();
    const Json& all = listed != controller.end() && listed->is_array() ? *listed : no_firmwares;
    const QStringList colors = {CYBER_COLORS["aqua"], CYBER_COLORS["cyan"],   CYBER_COLORS["neon_green"],
                                CYBER_COLORS["violet"], CYBER_COLORS["orange"], CYBER_COLORS["blue"]};
    const auto total = static_cast<qsizetype>(all.size());
    // One batch: the room ends the list after a handful of rows.
    make_rows_in_batches(
        this, total,
        [&](qsizetype i) {
            // Both callbacks hold the constructor's locals by reference, so they must have run
            // before it returns.
            const Json& fw = all[static_cast<std::size_t>(i)];
            auto* row = new QFrame(this);
            row->setObjectName(QStringLiteral("firmwareRow"));
            row->setStyleSheet(row_style(CYBER_COLORS["dark"]));
            auto* row_box = new QHBoxLayout(row);
            row_box->setContentsMargins(15, 6, 15, 6);
            auto* radio = new QRadioButton(row);
            QString label = FirmwareManager::row_label(fw);
            // Qt reads a single & in a button's text as a shortcut mark; "A & B" has to be set as
            // "A && B" to show as written.
            radio->setText(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
            radio->setFont(ui_font(QStringLiteral("Consolas"), 11));
            radio->setAutoExclusive(false);  // rows sharing a "file" show checked together
            radio->setStyleSheet(radio_style(CYBER_COLORS["dark"]));
            row_box->addWidget(radio, 0, Qt::AlignLeft);
            row->ensurePolished();
            const int row_height = row->sizeHint().height() + 8;
            // With room 320, rows of 52 and a note of 24, six firmwares all fit: the last needs 52
            // of the 60 left. With seven, the sixth needs 52 + 24 = 76 and is dropped, so five
            // rows and the note are shown.
            if (i > 0 && row_height + (i + 1 < total ? note_height : 0) > room) {
                // The row is in no layout or list yet, and deleting it takes its radio button
                // along.
                delete row;
                return false;
            }
            room -= row_height;
            const QString value = QString::fromStdString(printed_text(fw.value("file", Json())));
            auto* wrap = new QHBoxLayout();
            wrap->setContentsMargins(30, 4, 30, 4);
            wrap->addWidget(row);
            box->addLayout(wrap);
            // These three lists grow together: index k means the same firmware in each, which the
            // click handler and the confirmation rely on.
            rows.push_back(row);
            radios.push_back(radio);
            firmwares_.push_back(fw);
            QObject::connect(radio, &QRadioButton::clicked, this, [this, value, row, radio, colors] {
                // With auto-exclusion off, a click on a checked row would uncheck it; the loop
                // checks it again and clears rows with another file. setChecked does not emit
                // clicked, so the handler does not call itself.
                choice = value;
                for (std::size_t k = 0; k < radios.size(); ++k) {
                    const QString v = QString::fromStdString(printed_text(firmwares_[k].value("file", Json())));
                    radios[k]->setChecked(v == choice);
                }
                const QString ground = colors[int(random_int(0, colors.size() - 1))];
                row->setStyleSheet(row_style(ground));
                // The text colours must follow the new ground, or they would stay those picked for
                // the dark one.
                radio->setStyleSheet(radio_style(ground));
            });
            return true;
        },
        [&](qsizetype made) {
            if (made == total) return;
            set_label_text(left_out_label, QStringLiteral("… %1 more firmwares not shown").arg(total - made));
            left_out_label->show();
            box->addSpacing(4);
            box->addWidget(left_out_label);
            box->addSpacing(4);
        },
        std::max<qsizetype>(1, total));
    if (!radios.empty()) setTabOrder(radios.back(), confirm_button);  // after the rows, as it shows
    box->addSpacing(20);
    box->addWidget(confirm_button, 0, Qt::AlignHCenter);
    box->addSpacing(20);
    box->addStretch(1);
}

void FirmwareSelectorWindow::follow_main_window() {
    if (!main_) return;
    // geometry() leaves out the title bar and borders, so the centring is over the client area.
    move(selector_position(QRect(main_->geometry().topLeft(), main_->size())));
}

void FirmwareSelectorWindow::confirm_selection() {
    if (choice.isEmpty()) {
        manager_.confirm_choice(firmwares_, choice);  // logs that nothing is selected; the window stays
        return;
    }
    selected_fw = manager_.confirm_choice(firmwares_, choice);
    // This must come before close(): the closing leads to destroyed, which answers the job with
    // what on_confirm has stored.
    if (on_confirm) on_confirm(selected_fw);
    close();
}

}  // namespace rc
