// Writes PNG pictures of the themed widgets into a folder, for review (compare_shots):
//   widget_gallery DIR
// Two runs write the same pixels: random looks are seeded, and the status rings show the frames
// drawn here, their own animation timers stopped.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "common/random.h"
#include "model/model.h"
#include "analysis/firmware_manager.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_windows.h"
#include <QRadioButton>
#include <QTimer>
#include "ui/theme/cyber_ui.h"
#include "ui/theme/light_preview.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/widgets.h"
#include "ui/provisioning/flash_overlay.h"
#include "common/process_guard.h"

namespace {

// Stops the ring's own animation, so that it shows the frames drawn by this program only.
void hold(rc::CyberGlowIndicator* ring) {
    // Reaches only the timers that exist as children of the ring at this moment; one created later
    // would run on. Hence the call comes after the ring has been put into its mode.
    for (QTimer* timer : ring->findChildren<QTimer*>()) timer->stop();
}

// Handles the pending events once, so that showing and layout are done before the picture is
// taken. Timers that are due can fire here too, which is why rings are held before they are saved.
// A failed picture returns false and leaves it to the caller to go on.
bool save(QWidget* widget, const QDir& dir, const QString& name) {
    widget->show();
    QApplication::processEvents();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

// Works through independent sections, each building its widgets with fixed sample values, passing
// them to `save` and putting them away again. Results are gathered with `&=`, which still calls
// `save` after a failure, so one bad picture does not keep the later ones from being written; it
// only turns the final status from 0 to 1. A missing folder argument ends with 2.
int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: widget_gallery DIR\n");
        return 2;
    }
    rc::install_emoji_fonts();
    // Seeded once, before the first themed widget. The sections draw from one sequence, so a new
    // section that uses random looks can change the pictures of those after it.
    rc::seed_random(7);
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // With "." this creates the folder itself, parents included, and also succeeds when it is
    // already there.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;

    // Message boxes: one of each kind and a question.
    struct Box {
        // Base name of the picture; `save` adds ".png".
        const char* file;
        QString title, message;
        bool ask;
    };
    const Box boxes[] = {
        {"box_info", "Saved", "Profile saved to\n/home/user/.local/share/Reefcanvas/json-presets/Modus 1.json", false},
        {"box_warning", "No free slot", "The controller already stores five profiles. Delete one first.", false},
        {"box_error", "Upload failed", "Connection time-out while talking to 192.168.4.1 💥", false},
        {"box_question", "Overwrite?", "The profile 'Reef Day' exists.\nReplace it?", true},
        {"box_long", "Controller Files Missing",
         "The controller program files are missing from the folder\n"
         "/home/keeper/.local/share/Reefcanvas Pro/controller-files/esp32-c3-five-channel\n\n"
         "Missing: main.py, boot.py, led_driver.py, schedule_store.py\n\n"
         "Put them there, or name their folder in the setting CONTROLLER_FILES_DIR (environment variable "
         "REEFCANVAS_CONTROLLER_FILES_DIR). The board was not touched.",
         false},
    };
    for (const Box& b : boxes) {
        // Only shown by `save`, never run as a modal dialog, so no answer is waited for, not even
        // for the question. The box is destroyed at the end of each pass.
        rc::CyberMessageBox box(b.title, b.message, b.ask, nullptr, rc::BoxColors::draw());
        ok &= save(&box, dir, QString::fromLatin1(b.file));
    }

    // The status ring in its three modes, drawn large beside the real size.
    auto ring_sheet = [&](const char* file, bool active, bool simulating, int frames) {
        // Owns the layout and both rings, so all of them go when the function returns.
        QWidget sheet;
        sheet.setStyleSheet(rc::theme::ground_sheet(QStringLiteral("QWidget"), rc::theme::SIDEBAR));
        auto* row = new QHBoxLayout(&sheet);
        for (int size : {75, 150}) {
            auto* ring = new rc::CyberGlowIndicator(&sheet, size);
            // A fixed answer, so the speed shown does not depend on a running simulation.
            ring->set_speed_provider([] { return QStringLiteral("x64"); });
            ring->set_simulation_mode(simulating);
            ring->update_status(active ? QStringLiteral("UPLOADING") : QStringLiteral("READY"), active);
            // The frames are advanced by hand. No events are handled between here and `hold`, so
            // the ring's own timers cannot slip in an extra frame, and `save` handles events only
            // once they are stopped.
            for (int i = 0; i < frames; ++i) ring->_animate_loop();
            hold(ring);
            row->addWidget(ring);
        }
        ok &= save(&sheet, dir, QString::fromLatin1(file));
    };
    // Idle and simulating both read READY and differ only in the simulation flag; active reads
    // UPLOADING.
    ring_sheet("ring_idle", false, false, 20);
    ring_sheet("ring_active", true, false, 20);
    ring_sheet("ring_simulating", false, true, 20);

    // The live mix preview with sample values over the default channels.
    auto project = std::make_shared<rc::Project>();
    {
        // The callback supplies one value for each of the five channels. The three previews share
        // one project, so only these values differ between their pictures.
        auto* preview = new rc::LightPreviewWindow(nullptr, project, [] { return std::vector<int>{10, 20, 30, 40, 50}; });
        ok &= save(preview, dir, QStringLiteral("preview_mix"));
        preview->_close();
        auto* blue = new rc::LightPreviewWindow(nullptr, project, [] { return std::vector<int>{0, 0, 0, 0, 50}; });
        ok &= save(blue, dir, QStringLiteral("preview_blue"));
        blue->_close();
        // The parentheses matter: `(5, 0)` is five zeros, while `{5, 0}` would be a list of two
        // values.
        auto* off = new rc::LightPreviewWindow(nullptr, project, [] { return std::vector<int>(5, 0); });
        ok &= save(off, dir, QStringLiteral("preview_off"));
        off->_close();
    }

    // The read-outs on the toolbar colour, before and after an update.
    {
        QWidget bar;
        bar.setStyleSheet(rc::theme::ground_sheet(QStringLiteral("QWidget"), rc::theme::SIDEBAR));
        // A fixed size keeps the picture's dimensions the same from run to run. The two read-outs,
        // each with stretch 1, share the width that the ring, without stretch, leaves over.
        bar.resize(1100, 105);
        auto* row = new QHBoxLayout(&bar);
        auto* left = new rc::AquaristikLeftWidget(&bar);
        auto* ring = new rc::CyberGlowIndicator(&bar, 75);
        hold(ring);
        auto* right = new rc::AquaristikRightWidget(&bar);
        row->addWidget(left, 1);
        row->addWidget(ring);
        row->addWidget(right, 1);
        ok &= save(&bar, dir, QStringLiteral("readouts_initial"));
        // The same widgets are pictured again, so whatever differs from the first picture comes
        // from these two updates.
        left->update_data("MIDDAY HIGH", "NEXT STEP (14:30)", 296);
        right->update_hardware(38.0, -54, 37.4);
        ok &= save(&bar, dir, QStringLiteral("readouts_updated"));
    }

    // The theme kit's factories with one theme per preset.
    {
        auto [window, theme] = rc::cyber_window(nullptr, QStringLiteral("Theme"), QStringLiteral("420x220"));
        auto* column = new QVBoxLayout(window);
        column->addWidget(rc::cyber_label(window, QStringLiteral("⚡ Accent label"), theme, 16, true));
        column->addWidget(rc::cyber_label(window, QStringLiteral("Normal label ☀️ 🌡️ ⏳"), theme));
        // The button is there for its looks only; its action is empty.
        column->addWidget(rc::cyber_button(window, QStringLiteral("💾 SAVE"), [] {}, theme));
        ok &= save(window, dir, QStringLiteral("theme_kit"));
        window->close();
    }

    // The installer's progress overlay over a dark window: as built, then in its "flash" phase.
    {
        QWidget host;
        host.resize(900, 200);
        host.setStyleSheet(rc::theme::ground_sheet(QStringLiteral("QWidget"), rc::theme::DIALOG));
        auto* overlay = new rc::FlashOverlay(&host);
        // Drops whatever the overlay wants to run later, so no delayed step changes it between
        // `phase` and the picture. It has to be in place before `phase` is called.
        overlay->set_scheduler([](int, std::function<void()>) {});
        ok &= save(&host, dir, QStringLiteral("overlay_initial"));
        overlay->phase(QStringLiteral("flash"));
        overlay->set_progress(42.7);
        ok &= save(&host, dir, QStringLiteral("overlay_flash"));
    }

    // The catalogue's windows: the firmware selector over a main-window stand-in, the picker and a message.
    {
        QWidget main;
        // Never passed to `save`: it serves as parent and as a fixed geometry for the selector.
        main.setGeometry(0, 0, 1550, 1020);
        rc::FirmwareManager manager(QDir::tempPath(), [](const QString&) {}, &main, &rc::qt_firmware_windows());
        // The delimiter `j` is needed because the text itself contains a closing bracket followed
        // by a quote, after "ESP32-S3", which would end a plain raw string there.
        const rc::Json entry = rc::parse_json(R"j({"display_name": "VuvoDIV Ziziv Udur (ESP32-S3)", "recommended": "v1.24.1",
            "firmwares": [{"file": "ESP32_GENERIC_S3-20241129-v1.24.1.bin", "version": "v1.24.1"},
                          {"file": "ESP32_GENERIC_S3-20240602-v1.23.0.bin", "version": "v1.23.0"}]})j");
        auto* selector = new rc::FirmwareSelectorWindow(manager, entry, &main);
        // Picks the first radio button explicitly, so the picture does not rest on what the
        // selector preselects.
        selector->radios[0]->click();
        ok &= save(selector, dir, QStringLiteral("firmware_selector"));
        selector->close();
        QWidget* message = rc::cyber_message(nullptr, QStringLiteral("MicroPython Firmware Required"),
                                             QStringLiteral("No firmware information available for esp32s3."), QStringLiteral("warning"));
        ok &= save(message, dir, QStringLiteral("cyber_message"));
        message->close();
        // The two paths are sample text, one directly in the cache folder and one in a subfolder;
        // nothing here creates the files.
        QWidget* picker = rc::cyber_firmware_picker(
            nullptr, {manager.cache_dir + QStringLiteral("/ESP32_GENERIC_S3-20241129-v1.24.1.bin"),
                      manager.cache_dir + QStringLiteral("/sub/ESP32_GENERIC-20241129-v1.24.1.bin")},
            {});
        ok &= save(picker, dir, QStringLiteral("firmware_picker"));
        picker->close();
    }
    return ok ? 0 : 1;
}
