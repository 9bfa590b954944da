// Walks through the demo mode the way a new user would and writes a picture after each step:
//   sim/demo/run BUILD --tour SHOTS_DIR      (scripts/run --demo --tour SHOTS_DIR)
// It runs inside the demo's environment, builds the real main window and clicks: nothing until
// the simulated controller is found; UPLOAD; PLAY (until the stream reaches the controller); System
// Management's Wi-Fi pop-up (until wlan.json is on the simulated board); System Management's REPAIR
// FIRMWARE, IDENTIFY, Start and the first firmware (until the board setup ends); the AI assistant with a
// wish (until the day is imported as a slot). Before the Wi-Fi step it makes an unsaved template
// slot and an edit; the Wi-Fi step and the board setup end in the program's real restart (the tour
// starts again as the restart starts the program, and goes on where it was), and after each one
// the tour checks that the slots came back as they were, that UPLOAD sends the same body as before
// and that the next autosave lands in the same working folder. Message boxes are pictured and
// confirmed. Each step prints what it saw and how long it took. Exit status 0 when every step
// reached its end (the last of the restarted tours prints TOUR COMPLETE).
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/startup.h"
#include "model/documents.h"
#include "model/slot_files.h"
#include "common/files.h"
#include "common/json.h"
#include "common/restart.h"
#include "common/threading.h"
#include "trial_shots.h"
#include "ui/analysis/device_management.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/assistant/ai_review_window.h"
#include "ui/link/wifi_popup.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"
#include "common/process_guard.h"

namespace {

using rc::trial::when;

using rc::trial::shot;

template <typename T>
T* visible() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

QString demo_path(const QString& rel) { return QDir(qEnvironmentVariable("REEFCANVAS_DEMO_DIR")).filePath(rel); }

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int ki_files() { return QDir(rc::app_paths().presets_dir).entryList({QStringLiteral("KI_*.json")}, QDir::Files).size(); }

// The time the newest KI_ profile file was written (invalid without one).
QDateTime newest_ki_file() {
    const QFileInfoList files =
        QDir(rc::app_paths().presets_dir).entryInfoList({QStringLiteral("KI_*.json")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QDateTime() : files.front().lastModified();
}

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// One step: an action, then a wait until `done` holds (checked every 100 ms) or the time is up.
struct Step {
    QString name;
    std::function<void()> act;
    std::function<bool()> done;
    std::function<QString()> seen;
    int timeout_ms = 60000;
};

// What the tour carries across the program's restarts: the next step, the failures so far, and
// what the restarted program must show again.
struct Progress {
    int next = 0;
    int failures = 0;
    QStringList slot_list;  // slot names
    QString active_steps;  // the active slot's steps as its autosave writes them
    QString upload;        // the controller's log line of the last UPLOAD
};

QString progress_path(const QDir& shots) { return shots.filePath(QStringLiteral("tour_progress.json")); }

void save_progress(const QDir& shots, const Progress& p) {
    rc::Json doc = rc::Json::object();
    doc["next"] = p.next;
    doc["failures"] = p.failures;
    doc["slots"] = rc::Json::array();
    for (const QString& name : p.slot_list) doc["slots"].push_back(name.toStdString());
    doc["active_steps"] = p.active_steps.toStdString();
    doc["upload"] = p.upload.toStdString();
    rc::write_file_atomic(progress_path(shots), rc::pretty_json(doc));
}

Progress load_progress(const QDir& shots) {
    Progress p;
    rc::Json doc;
    if (!rc::parse_json_text(read_all(progress_path(shots)).toStdString(), &doc) || !doc.is_object()) return p;
    p.next = doc.value("next", 0);
    p.failures = doc.value("failures", 0);
    for (const rc::Json& name : doc.value("slots", rc::Json::array())) p.slot_list << QString::fromStdString(name.get<std::string>());
    p.active_steps = QString::fromStdString(doc.value("active_steps", std::string()));
    p.upload = QString::fromStdString(doc.value("upload", std::string()));
    return p;
}

class Tour : public QObject {
public:
    Tour(rc::VuvoDIVApp* window, QDir shots, Progress* progress)
        : window_(window), shots_(std::move(shots)), progress_(progress) {}

    void add(Step s) { steps_.push_back(std::move(s)); }

    void start() {
        // A restarted tour goes on with the step after the one that restarted the program.
        for (int i = 0; i < progress_->next && !steps_.empty(); ++i) steps_.pop_front();
        index_ = progress_->next;
        failures = progress_->failures;
        clock_.start();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { tick(); });
        timer->start(100);
        next();
    }

    int failures = 0;
    qint64 since_start() const { return clock_.elapsed(); }

private:
    void next() {
        if (steps_.empty()) {
            say(QStringLiteral("TOUR %1").arg(failures == 0 ? QStringLiteral("COMPLETE") : QStringLiteral("INCOMPLETE")));
            QTimer::singleShot(300, qApp, [this] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
            return;
        }
        current_ = steps_.front();
        steps_.pop_front();
        progress_->next = ++index_;
        progress_->failures = failures;
        save_progress(shots_, *progress_);
        step_clock_.start();
        running_ = true;
        if (current_.act) current_.act();
    }

    void tick() {
        // Message boxes: pictured, then confirmed (YES for a question).
        if (auto* box = visible<rc::CyberMessageBox>()) {
            say(QStringLiteral("  box \"%1\": %2").arg(box->title_text(), box->message_text().simplified()));
            shot(box, shots_, QStringLiteral("%1_box_%2").arg(++count_, 2, 10, QLatin1Char('0')).arg(current_.name));
            QPushButton* b = box->button(QStringLiteral("YES"));
            if (!b) b = box->button(QStringLiteral("OK"));
            if (b) b->click();
            else box->close();
            return;
        }
        if (!running_) return;
        if (current_.done && current_.done()) {
            running_ = false;
            say(QStringLiteral("STEP %1: ok after %2 ms - %3")
                    .arg(current_.name)
                    .arg(step_clock_.elapsed())
                    .arg(current_.seen ? current_.seen() : QString()));
            shot(window_, shots_, QStringLiteral("%1_%2").arg(++count_, 2, 10, QLatin1Char('0')).arg(current_.name));
            QTimer::singleShot(500, this, [this] { next(); });
        } else if (step_clock_.elapsed() > current_.timeout_ms) {
            running_ = false;
            ++failures;
            progress_->failures = failures;
            save_progress(shots_, *progress_);
            say(QStringLiteral("STEP %1: FAILED after %2 ms").arg(current_.name).arg(step_clock_.elapsed()));
            shot(window_, shots_, QStringLiteral("%1_%2_failed").arg(++count_, 2, 10, QLatin1Char('0')).arg(current_.name));
            QTimer::singleShot(500, this, [this] { next(); });
        }
    }

    rc::VuvoDIVApp* window_;
    QDir shots_;
    Progress* progress_;
    int index_ = 0;
    std::deque<Step> steps_;
    Step current_;
    bool running_ = false;
    int count_ = 0;
    QElapsedTimer clock_, step_clock_;
};

}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--tour"));
    if (at < 0 || at + 1 >= args.size() || qEnvironmentVariable("REEFCANVAS_DEMO_DIR").isEmpty()) {
        std::fprintf(stderr, "usage (inside the demo): sim/demo/run BUILD --tour SHOTS_DIR\n");
        return 2;
    }
    const QDir shots(QDir::current().absoluteFilePath(args.at(at + 1)));
    QDir().mkpath(shots.path());

    // The program's own restart starts the tour again, marked as such.
    rc::restart_mark_of_this_start() = qEnvironmentVariable(rc::kRestartedVariable);
    qunsetenv(rc::kRestartedVariable);
    const bool restarted = !rc::restart_mark_of_this_start().isEmpty();
    Progress progress = restarted ? load_progress(shots) : Progress{};
    if (restarted) say(QStringLiteral("RESTARTED in %1, going on with step %2").arg(QDir::currentPath()).arg(progress.next + 1));

    rc::install_emoji_fonts();
    // In the build tree the program's files are one folder up; a tour copied beside an installed
    // program finds them as the program does (../share/reefcanvas), and what the program writes
    // into its own folders goes to the data folder, as in the installed program.
    const QString program_dir = QCoreApplication::applicationDirPath();
    const QString installed_files = rc::files_directory(program_dir);
    const bool installed = installed_files != program_dir;
    rc::app_paths() = rc::make_app_paths(installed ? installed_files : QDir(program_dir + QStringLiteral("/..")).absolutePath());
    rc::create_data_folders(rc::app_paths());
    if (installed) rc::program_folders() = rc::ProgramFolders{{program_dir, installed_files}, rc::app_paths().data_dir, true};
    rc::offer_simulated_board();

    auto* window = new rc::VuvoDIVApp();
    window->show();
    const QString services_log = demo_path(QStringLiteral("run/services.log"));
    const QString flash = demo_path(QStringLiteral("board/flash"));
    const auto logged = [services_log](const char* text) { return read_all(services_log).contains(text); };
    // The controller's log lines of UPLOADs so far.
    const auto uploads = [services_log] {
        QStringList lines;
        for (const QByteArray& line : read_all(services_log).split('\n'))
            if (line.contains("controller: POST /api/presets")) lines << QString::fromUtf8(line);
        return lines;
    };
    const QString work = QDir::currentPath();
    const auto autosave = [window, work] {
        return QDir(work).filePath(rc::slot_files::autosave_file_name(window->active_slot_mode()->name));
    };
    const auto active_steps = [window] {
        return QString::fromStdString(rc::document_text(rc::build_step_list_document(*window->active_slot_mode())));
    };
    const auto slot_names = [window] {
        QStringList names;
        for (const rc::ModePtr& m : window->open_project()->modes) names << QString::fromStdString(m->name);
        return names;
    };
    // One edit of the active slot's first step as the editor makes it; the live autosave follows.
    const auto edit = [window](int change) {
        window->begin_slot_edit(window->active_slot_mode());
        int& value = window->active_slot_mode()->sorted_steps().front()->brightness[0];
        value = value + change > 100 ? value - change : value + change;
        window->handle_editor_data_mutated();
    };
    auto uploads_before = std::make_shared<qsizetype>(0);

    Tour tour(window, shots, &progress);
    tour.add({QStringLiteral("controller_found"), nullptr,
              [window] {
                  return window->controller_ip() == std::optional<std::string>("127.0.0.5") &&
                         window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->text().contains(QStringLiteral("System Management"));
              },
              [window, &tour] {
                  return QStringLiteral("address field %1, board button \"%2\", %3 ms after the window showed")
                      .arg(window->findChild<rc::ModernModeSidebar*>()->ip_entry->text(), window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->text())
                      .arg(tour.since_start());
              },
              30000});
    tour.add({QStringLiteral("upload"), [window] { window->findChild<QPushButton*>(QStringLiteral("btn_upload"))->click(); },
              [logged] { return logged("controller: POST /api/presets"); },
              [] { return QStringLiteral("the controller received POST /api/presets"); }, 30000});
    tour.add({QStringLiteral("play"), [window] { window->findChild<QPushButton*>(QStringLiteral("btn_sim_play"))->click(); },
              [logged] { return logged("controller: UDP datagram 1:"); },
              [window] {
                  return QStringLiteral("the controller received stream datagrams; play button \"%1\", clock %2")
                      .arg(window->findChild<QPushButton*>(QStringLiteral("btn_sim_play"))->text(), window->findChild<QLabel*>(QStringLiteral("lbl_sim_time")) ? window->findChild<QLabel*>(QStringLiteral("lbl_sim_time"))->text() : QString());
              },
              30000});
    tour.add({QStringLiteral("stop_play"), [window] { window->findChild<QPushButton*>(QStringLiteral("btn_sim_play"))->click(); }, [] { return true; },
              [window] { return QStringLiteral("play button \"%1\"").arg(window->findChild<QPushButton*>(QStringLiteral("btn_sim_play"))->text()); }, 5000});
    // What the restarted program must show again: the slots, the active slot's steps, the UPLOAD.
    const auto remember = [&progress, window, slot_names, active_steps, uploads] {
        progress.slot_list = slot_names();
        progress.active_steps = active_steps();
        progress.upload = uploads().value(uploads().size() - 1);
        return QStringLiteral("slots %1; active \"%2\"; UPLOAD logged %3 characters")
            .arg(progress.slot_list.join(QStringLiteral(", ")), QString::fromStdString(window->active_slot_mode()->name))
            .arg(progress.upload.size());
    };
    tour.add({QStringLiteral("keep_work"),
              [window, edit, uploads, uploads_before] {
                  // An unsaved template slot and an edit, then UPLOAD.
                  window->apply_quick_template("amazonas");
                  edit(7);
                  *uploads_before = uploads().size();
                  window->findChild<QPushButton*>(QStringLiteral("btn_upload"))->click();
              },
              [uploads, uploads_before, autosave] { return uploads().size() > *uploads_before && QFile::exists(autosave()); },
              remember, 30000});
    // After each restart: the slots as they were, in the same working folder; UPLOAD sends the same
    // body; the next edit's autosave lands in that working folder.
    const auto after_restart = [&](const QString& which, std::function<bool()> also, std::function<QString()> also_seen) {
        tour.add({which + QStringLiteral("_kept"), nullptr,
                  [window, &progress, slot_names, active_steps, also] {
                      return window->controller_ip() == std::optional<std::string>("127.0.0.5") && slot_names() == progress.slot_list &&
                             active_steps() == progress.active_steps &&
                             QDir::currentPath() == QDir(demo_path(QStringLiteral("work"))).canonicalPath() && also();
                  },
                  [slot_names, also_seen] {
                      return QStringLiteral("slots %1 as before the restart, working folder %2; %3")
                          .arg(slot_names().join(QStringLiteral(", ")), QDir::currentPath(), also_seen());
                  },
                  60000});
        tour.add({which + QStringLiteral("_upload"),
                  [window, uploads, uploads_before] {
                      *uploads_before = uploads().size();
                      window->findChild<QPushButton*>(QStringLiteral("btn_upload"))->click();
                  },
                  [&progress, uploads, uploads_before] {
                      return uploads().size() > *uploads_before && uploads().last() == progress.upload;
                  },
                  [] { return QStringLiteral("the controller received the same body as before the restart"); }, 30000});
        tour.add({which + QStringLiteral("_autosave"),
                  [window, edit, uploads, uploads_before, autosave] {
                      QFile::remove(autosave());
                      edit(1);
                      *uploads_before = uploads().size();
                      window->findChild<QPushButton*>(QStringLiteral("btn_upload"))->click();
                  },
                  [uploads, uploads_before, autosave] { return uploads().size() > *uploads_before && QFile::exists(autosave()); },
                  [autosave, remember] { return QStringLiteral("autosave %1; ").arg(autosave()) + remember(); }, 30000});
    };
    tour.add({QStringLiteral("wifi_popup"),
              [window, shots] {
                  window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->click();
                  when(window, [window] { return window->system_management() && window->system_management()->btn_wifi &&
                                                 window->system_management()->btn_wifi->isVisible(); },
                       [window] { window->system_management()->btn_wifi->click(); });
                  when(window, [] { return visible<rc::WifiProvisioningPopup>() != nullptr; }, [shots] {
                      auto* popup = visible<rc::WifiProvisioningPopup>();
                      QTimer::singleShot(2500, popup, [popup, shots] {  // the scan fills the list
                          popup->combo->setEditText(QStringLiteral("ReefNet"));
                          popup->key_entry->setText(QStringLiteral("demo-wifi-key"));
                          shot(popup, shots, QStringLiteral("wifi_popup_filled"));
                          popup->provision_button->click();
                      });
                  });
              },
              // Ends in the program's restart: the restarted tour checks what came of it.
              [] { return false; }, {}, 60000});
    after_restart(QStringLiteral("wifi_restart"), [flash] { return QFile::exists(flash + QStringLiteral("/wlan.json")); },
                  [flash] {
                      return QStringLiteral("wlan.json on the board: %1")
                          .arg(QString::fromUtf8(read_all(flash + QStringLiteral("/wlan.json")))
                                   .replace(QStringLiteral("demo-wifi-key"), QStringLiteral("<key>")));
                  });
    tour.add({QStringLiteral("board_setup"),
              [window, shots] {
                  window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->click();
                  when(window, [window] { return window->system_management() && window->system_management()->btn_repair &&
                                                 window->system_management()->btn_repair->isVisible(); },
                       [window, shots] {
                           shot(window->system_management()->management_window, shots, QStringLiteral("system_management"));
                           window->system_management()->btn_repair->click();
                       });
                  when(window, [] { return visible<rc::PortSelectorWindow>() != nullptr; }, [shots] {
                      auto* selector = visible<rc::PortSelectorWindow>();
                      shot(selector, shots, QStringLiteral("port_selector"));
                      selector->rows.front().identify->click();
                      when(selector, [selector] { return selector->rows.front().status->text().startsWith(QStringLiteral("✅")) ||
                                                         selector->rows.front().status->text().startsWith(QStringLiteral("❌")); },
                           [selector, shots] {
                               say(QStringLiteral("  IDENTIFY: ") + selector->rows.front().status->text());
                               shot(selector, shots, QStringLiteral("port_identified"));
                               selector->start_button->click();
                           });
                  });
                  when(window, [] { return visible<rc::FirmwareSelectorWindow>() != nullptr; }, [shots] {
                      auto* w = visible<rc::FirmwareSelectorWindow>();
                      w->radios.front()->click();
                      shot(w, shots, QStringLiteral("firmware_selector"));
                      say(QStringLiteral("  firmware chosen: ") + w->radios.front()->text());
                      w->confirm_button->click();
                  });
              },
              [] { return false; }, {}, 240000});
    after_restart(QStringLiteral("setup_restart"), [flash] { return QFile::exists(flash + QStringLiteral("/main.mpy")); },
                  [flash] {
                      return QStringLiteral("board files: %1; flashed image %2 bytes")
                          .arg(QDir(flash).entryList(QDir::Files, QDir::Name).join(QStringLiteral(", ")))
                          .arg(QFileInfo(demo_path(QStringLiteral("esptool/flashed.bin"))).size());
                  });
    auto asked_at = std::make_shared<QDateTime>();
    tour.add({QStringLiteral("assistant"),
              [window, shots, asked_at] {
                  *asked_at = QDateTime::currentDateTime().addSecs(-1);
                  window->findChild<rc::RightProControlSidebar*>()->btn_open_ai->click();
                  when(window, [] { return visible<rc::AiPromptDialog>() != nullptr; }, [shots] {
                      auto* dialog = visible<rc::AiPromptDialog>();
                      dialog->prompt_box->clear_placeholder();
                      dialog->prompt_box->setPlainText(QStringLiteral("Morgens 9 Uhr 60%, Mittag 100%, abends 21 Uhr aus"));
                      shot(dialog, shots, QStringLiteral("assistant_wish"));
                      dialog->btn_send->click();
                  });
                  when(window, [] { return visible<rc::AiReviewWindow>() != nullptr; }, [shots] {
                      auto* review = visible<rc::AiReviewWindow>();
                      QTimer::singleShot(500, review, [review, shots] {
                          shot(review, shots, QStringLiteral("assistant_review"));
                          review->btn_commit->click();
                      });
                  });
              },
              [asked_at] { const QDateTime t = newest_ki_file(); return t.isValid() && t >= *asked_at; },
              [window] {
                  return QStringLiteral("imported; %1 KI_ file(s) in the profiles folder; active slot \"%2\"")
                      .arg(ki_files())
                      .arg(window->active_slot_mode() ? QString::fromStdString(window->active_slot_mode()->name) : QString());
              },
              60000});
    QTimer::singleShot(0, &tour, [&tour] { tour.start(); });
    const int status = application.exec();
    return tour.failures == 0 ? status : 1;
}
