/*
 * Lets the user pick the serial port of a board and starts the installation on it. The constructor
 * builds a row for each record; the row's full text is the key that leads from the checked radio
 * button through port_mapping to the device. Identifying a board runs as a job, and its result
 * comes back to the row's label on the UI thread. start_flash_process() resolves the choice,
 * closes the window and hands the port to the installer. The event filter keeps the window centred
 * and the rows' texts within their room.
 */
#include "ui/provisioning/port_selector.h"

#include <QButtonGroup>
#include <QEvent>
#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/serial_ports.h"
#include "common/numbers.h"
#include "common/jobs.h"
#include "common/random.h"
#include "common/threading.h"
#include "provisioning/hardware_detector.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"

namespace rc {
namespace {

constexpr int kWidth = 650;
constexpr int kHeight = 420;

// select_port_effect() draws an index from 0 to 5, so a name added or removed here changes that
// range too; each name must be a key of CYBER_COLORS.
const char* const kPortColors[] = {"aqua", "cyan", "neon_green", "violet", "orange", "blue"};

}  // namespace

// Builds the radio's text, which is also the row's key in port_mapping; the device in it keeps
// rows of different ports apart. Five lines, or six when a busy port's process is known.
QString port_row_text(const UsbDeviceRecord& r) {
    // An empty text counts as missing: vendor, then manufacturer, then Unknown.
    const QString vendor = !r.vendor.isEmpty() ? r.vendor : !r.manufacturer.isEmpty() ? r.manufacturer : QStringLiteral("Unknown");
    const QString product = !r.product.isEmpty() ? r.product : QStringLiteral("USB Serial Device");
    // Both ids must be there; the test is for presence, so an id of 0 is still shown.
    const QString usb_id = r.vid && r.pid ? usb_id_text(static_cast<quint16>(*r.vid)) + QLatin1Char(':') +
                                                usb_id_text(static_cast<quint16>(*r.pid))
                                          : QStringLiteral("Unknown");
    QString status = QStringLiteral("🟢 AVAILABLE");
    if (r.busy) {
        status = QStringLiteral("🟠 IN USE");
        if (r.busy_process && !r.busy_process->isEmpty()) {
            status += QStringLiteral("\n   Prozess: ") + *r.busy_process;
            if (r.busy_pid && !r.busy_pid->isEmpty()) status += QStringLiteral(" (PID ") + *r.busy_pid + QLatin1Char(')');
        }
    }
    return QStringLiteral("🔌 ") + vendor + QStringLiteral("\n   ") + product + QStringLiteral("\n   USB-Port: ") + r.device +
           QStringLiteral("\n   USB-ID: ") + usb_id + QStringLiteral("\n   Status: ") + status;
}

// floor_div rounds down for negative differences too: a 650 wide window over one 1000 wide starts
// 175 to the right of x, over one 601 wide 25 to its left (-49 / 2 = -24.5), where C++ division
// would give 24.
QPoint centred_over(int x, int y, int pw, int ph, int w, int h) {
    return {x + static_cast<int>(floor_div(pw - w, 2)), y + static_cast<int>(floor_div(ph - h, 2))};
}

// Keeps a reference to the installer, which must outlive the window. `main_window` may be null:
// the window is then neither centred nor made to follow.
PortSelectorWindow::PortSelectorWindow(WindowInstaller& installer, QWidget* main_window,
                                       const std::vector<UsbDeviceRecord>& records)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint), installer_(installer), main_window_(main_window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("🔌 VuvoDIV Port Selector"));
    setFixedSize(kWidth, kHeight);
    setObjectName(QStringLiteral("portSelector"));
    setStyleSheet(theme::ground_sheet(QStringLiteral("#portSelector"), theme::DIALOG));
    // The radios sit in separate frames, and Qt's own exclusivity works only among siblings; the
    // group is what keeps one choice across the rows.
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("HARDWARE INTERFACE SELECTOR"), this);
    heading->setFont(ui_font(QStringLiteral("Consolas"), 12, true));
    heading->setStyleSheet(theme::text_sheet(QStringLiteral("QLabel"), theme::AQUA));
    heading->setAlignment(Qt::AlignCenter);
    layout->addSpacing(15);
    layout->addWidget(heading);
    layout->addSpacing(15);
    auto* hint = new QLabel(QStringLiteral("Erkannten Controller-Anschluss auswählen:"), this);
    hint->setFont(ui_font(QStringLiteral("Consolas"), 11));
    hint->setStyleSheet(theme::text_sheet(QStringLiteral("QLabel"), theme::TEXT_MUTED));
    hint->setAlignment(Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(hint);
    layout->addSpacing(5);

    for (const UsbDeviceRecord& record : records) {
        Row row;
        row.text = port_row_text(record);
        port_mapping[row.text] = record.device;
        row.frame = new QFrame(this);
        row.frame->setObjectName(QStringLiteral("portRow"));
        row.frame->setStyleSheet(theme::panel_sheet(QStringLiteral("#portRow"), CYBER_COLORS["dark"], 8));
        auto* h = new QHBoxLayout(row.frame);
        h->setContentsMargins(15, 8, 10, 6);
        row.radio = new QRadioButton(row.text, row.frame);
        row.radio->setFont(ui_font(QStringLiteral("Consolas"), 10));
        row.radio->setStyleSheet(theme::text_sheet(QStringLiteral("QRadioButton"), record.busy ? theme::SYSTEM_TEXT_BUSY : theme::WHITE));
        row.radio->setEnabled(!record.busy);
        group_->addButton(row.radio);
        row.status = new QLabel(QStringLiteral("⚪ Nicht identifiziert"), row.frame);
        row.status->setTextFormat(Qt::PlainText);
        row.status->setObjectName(QStringLiteral("portStatus"));
        row.status->setFont(ui_font(QStringLiteral("Consolas"), 11));
        row.status->setStyleSheet(theme::text_sheet(QStringLiteral("QLabel"), theme::TEXT_MUTED));
        row.identify = new QPushButton(record.busy ? QStringLiteral("🔒 PORT BELEGT") : QStringLiteral("🔍 IDENTIFY"), row.frame);
        row.identify->setFixedSize(125, 30);
        row.identify->setFont(ui_font(QStringLiteral("Arial"), 10, true));
        row.identify->setStyleSheet(
            theme::identify_sheet(record.busy));
        row.identify->setEnabled(!record.busy);
        h->addWidget(row.radio, 0, Qt::AlignLeft);
        h->addWidget(row.status, 0, Qt::AlignLeft | Qt::AlignVCenter);
        h->addStretch(1);
        h->addWidget(row.identify);
        fit_port_text(row);
        // The status grows when IDENTIFY reports the board: the port text gives way.
        row.frame->installEventFilter(this);
        const QString text = row.text;
        QFrame* frame = row.frame;
        QLabel* status = row.status;
        // clicked is not sent by setChecked(), so the preselection below leaves the row in its
        // plain colour.
        connect(row.radio, &QRadioButton::clicked, this, [this, text, frame] { select_port_effect(text, frame); });
        connect(row.identify, &QPushButton::clicked, this, [this, text, status] { identify_selected_port(text, status); });
        auto* outer = new QHBoxLayout;
        // The 30 left and right return as 2 * 30 in fit_port_text(); change both together.
        outer->setContentsMargins(30, 4, 30, 4);
        outer->addWidget(row.frame);
        layout->addLayout(outer);
        rows.push_back(row);
    }
    // Preselects the first free port. With all ports busy, or no records, nothing is checked and
    // the start press reports an error.
    for (const Row& row : rows)
        if (row.radio->isEnabled()) {
            row.radio->setChecked(true);
            break;
        }

    start_button = new QPushButton(QStringLiteral("🚀 Start Installation"), this);
    start_button->setFont(ui_font(QStringLiteral("Consolas"), 11, true));
    start_button->setStyleSheet(theme::setup_action_sheet(QStringLiteral("background")));
    connect(start_button, &QPushButton::clicked, this, [this] { start_flash_process(); });
    layout->addSpacing(25);
    layout->addWidget(start_button, 0, Qt::AlignHCenter);
    layout->addSpacing(25);
    layout->addStretch(1);

    if (main_window) main_window->installEventFilter(this);
    follow_main_window();
}

// Returns the row's full text, not the radio's possibly shortened one. Without a checked button
// the pointer is null, matches no row and gives an empty string.
QString PortSelectorWindow::selected_port() const {
    QAbstractButton* checked = group_->checkedButton();
    for (const Row& row : rows)
        if (row.radio == checked) return row.text;
    return QString();
}

void PortSelectorWindow::follow_main_window() {
    if (!main_window_) return;
    const QRect g = main_window_->frameGeometry();
    move(centred_over(g.x(), g.y(), main_window_->width(), main_window_->height(), kWidth, kHeight));
}

void PortSelectorWindow::fit_port_text(Row& row) {
    // A line too long for the room the row leaves beside the status and the button (a long port
    // path) is shortened in its middle; the whole text is then the radio's tooltip.
    const QMargins margins = row.frame->layout()->contentsMargins();
    const int spacing = std::max(0, row.frame->layout()->spacing());
    const QStringList lines = row.text.split(QLatin1Char('\n'));
    const QFontMetrics metrics(row.radio->font());
    row.radio->ensurePolished();
    int widest = 0;
    // Measured on the text now shown, because sizeHint() belongs to that text; the difference is
    // the indicator's share.
    for (const QString& line : row.radio->text().split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int indicator = std::max(0, row.radio->sizeHint().width() - widest);  // the circle and its spacing
    // With margins 15 and 10, a button of 125, a status of 180, spacing 6 and an indicator of 20:
    // 650 - 60 - 25 - 125 - 180 - 18 - 20 = 222 pixels for a line. Three gaps, as the stretch is
    // an item too.
    const int room = kWidth - 2 * 30 - margins.left() - margins.right() - row.identify->width() -
                     row.status->sizeHint().width() - 3 * spacing - indicator;
    QStringList shown;
    for (const QString& line : lines)
        shown << (metrics.horizontalAdvance(line) > room ? metrics.elidedText(line, Qt::ElideMiddle, std::max(0, room)) : line);
    const QString text = shown.join(QLatin1Char('\n'));
    // Setting the text asks for a new layout, whose LayoutRequest calls this again through
    // eventFilter(); the comparison ends that circle once the text is stable.
    if (row.radio->text() != text) row.radio->setText(text);
    const QString tip = text == row.text ? QString() : row.text;
    if (row.radio->toolTip() != tip) row.radio->setToolTip(tip);
}

bool PortSelectorWindow::eventFilter(QObject* watched, QEvent* event) {
    // The frame gets a LayoutRequest when a child's size hint changes, such as the status label's
    // after an identification.
    if (event->type() == QEvent::LayoutRequest)
        for (Row& row : rows)
            if (watched == row.frame) fit_port_text(row);
    if (watched == main_window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow_main_window();
    return QWidget::eventFilter(watched, event);
}

void PortSelectorWindow::select_port_effect(const QString&, QFrame* row) {
    const char* color = kPortColors[random_int(0, 5)];
    // On the row's colour the port text takes the colour that reads best, and the status keeps its
    // own colour on a dark ground of its own.
    row->setStyleSheet(theme::panel_sheet(QStringLiteral("#portRow"), CYBER_COLORS[color], 8) + QLatin1Char(' ') +
                       theme::badge_sheet(QStringLiteral("QLabel#portStatus"), CYBER_COLORS["dark"]));
    // The radio has a sheet of its own from the constructor, so the frame's new sheet does not set
    // its colour.
    for (Row& r : rows)
        if (r.frame == row && r.radio->isEnabled())
            r.radio->setStyleSheet(theme::text_sheet(QStringLiteral("QRadioButton"),
                                                     readable_text_on(QColor(CYBER_COLORS[color]), QColor(theme::WHITE)).name()));
}

void PortSelectorWindow::identify_selected_port(const QString& row_text, QLabel* status) {
    const auto it = port_mapping.find(row_text);
    if (it == port_mapping.end() || it->second.isEmpty()) {
        installer_.log(QStringLiteral("❌ [USB] Kein gültiger Port ausgewählt."));
        return;
    }
    const QString port = it->second;
    installer_.log(QStringLiteral("🔍 [USB] Identifiziere Hardware auf %1...").arg(port));
    // The window deletes itself on close and its label with it, perhaps while the job is still at
    // the port; the installer is captured on its own, so that logging does not go through the
    // window.
    QPointer<QLabel> label(status);
    QPointer<PortSelectorWindow> self(this);
    WindowInstaller* installer = &installer_;
    start_job(QStringLiteral("Board identification"), [installer, port, label, self](const StopToken&, const JobProgress& progress) {
        // Stays empty both when no board is found and after an exception; either way the label is
        // told below.
        std::optional<DetectedHardware> hw;
        try {
            hw = HardwareDetector([installer](const QString& m) { installer->log(m); }).detect(port);
        } catch (const std::exception& e) {
            installer->log(QStringLiteral("❌ [ESPSCAN] Kritischer Fehler bei Hardware-Erkennung: ") + QString::fromUtf8(e.what()));
        }
        progress([installer, port, label, self, hw] {
            if (!self || !label) return;  // the selector was closed meanwhile
            if (hw) {
                const QString name = hw->name.isEmpty() ? QStringLiteral("Unbekannter ESP") : hw->name;
                if (hw->mac) {
                    label->setText(QStringLiteral("✅ %1\n   MAC: %2").arg(name, *hw->mac));
                    installer->log(QStringLiteral("✅ [USB] %1 MAC: %2").arg(name, *hw->mac));
                } else {
                    label->setText(QStringLiteral("✅ %1 erkannt").arg(name));
                    installer->log(QStringLiteral("✅ [USB] %1 erkannt").arg(name));
                }
                label->setStyleSheet(theme::text_sheet(QStringLiteral("QLabel"), theme::GREEN));
            } else {
                label->setText(QStringLiteral("❌ Kein ESP-Controller erkannt"));
                label->setStyleSheet(theme::text_sheet(QStringLiteral("QLabel"), theme::DANGER));
                installer->log(QStringLiteral("❌ [USB] Keine unterstützte ESP-Hardware auf %1 erkannt.").arg(port));
            }
        });
    });
}

void PortSelectorWindow::start_flash_process() {
    // Trimmed only for the empty test; the look-up uses the untrimmed text, as the keys were
    // stored untrimmed.
    const QString choice = selected_port().trimmed();
    if (choice.isEmpty()) {
        showerror(QStringLiteral("Port Error"), QStringLiteral("Please select a VuvoDIV controller first."));
        return;
    }
    const auto it = port_mapping.find(selected_port());
    const QString port = it != port_mapping.end() ? it->second : choice;
    // close() marks the window for deletion, so the installer is taken out first and no member is
    // used afterwards. Closing before the start also keeps this always-on-top window from covering
    // the overlay.
    WindowInstaller& installer = installer_;
    close();
    installer.execute_installation(port);
}

}  // namespace rc
