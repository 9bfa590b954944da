#pragma once
// The main window object: owns the project, the application state, every manager, engine and
// widget. Its methods are defined under app/ (one file per group of operations). Widgets never see
// this class: they reach the window through ui/window_host.h, which it implements. Optional members
// are pointers that may be null; a step that finds one null is skipped.
//
// Kept light on purpose: forward declarations only, so that a change in one subsystem does not
// rebuild all of them.
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/app_paths.h"
#include "model/model.h"
#include "ui/window_host.h"

class QCloseEvent;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class QTimer;
class QPoint;

namespace rc {

class BackgroundWriter;  // common: ordered file writes on a worker thread
class JobRunner;         // common: the background jobs
class EditHistory;       // model: undo and redo of a slot's steps

// Views and widgets built by the layout.
class ModernModeSidebar;       // ui/sidebars: left sidebar (slot list, address field, log view)
class RightProControlSidebar;  // ui/sidebars: right sidebar (assistant, effects, templates)
class ChannelBarsWidget;       // ui/editor: the five channel bars
class DayScheduleEditor;       // ui/editor: the 24-hour day editor
class ModernStepList;          // ui/editor: the step list inside the left sidebar
class CyberGlowIndicator;      // ui/theme: the status ring
class AquaristikLeftWidget;    // ui/theme: toolbar read-out (phase, next step, PAR)
class AquaristikRightWidget;   // ui/theme: toolbar read-out (temperature, Wi-Fi, LED load)
class LevelBar;                // ui/theme: a level bar of the channel monitor
// Managers and engines.
class WindowNetworkManager;    // ui/link: the controller link and its Wi-Fi pop-up
class WindowInstaller;         // ui/provisioning: the installer and its window side
class DeviceManagement;        // system-management window
class CloudDriftEngine;        // simulation effects
class ThunderstormEngine;      // simulation effects
class LiveFades;               // live fades of the controller's output
class TankWardenEngine;        // habitat-care engine

class LinkHost;
class AppLinkHost;
struct slot_views;
struct WindowLinkParts;

// Level of a log line: "ok", "info", "warn" or "err" (another text shows in the plain colour).
using LogLevel = QString;


class VuvoDIVApp : public QMainWindow, public WindowHost {
    Q_OBJECT

public:
    VuvoDIVApp();
    ~VuvoDIVApp() override;

    // ---- Qt counterparts of the window operations the program uses --------------------------
    // One-shot timer on the UI thread; a delay of 0 hands work to the UI thread. Timers with the
    // same delay run in the order they were armed. The callback never lets an exception escape
    // (it is reported on the console). Returns a handle that cancel_after() accepts, also after
    // the timer fired (cancelling it then does nothing).
    QTimer* after(int ms, std::function<void()> fn) override;
    // The fixed start-up delays (discovery, autoload and its rendering, language switch) are
    // multiplied by the multiplier and divided by the divisor: both 1 in the program. Tests shorten
    // them; the picture tool stretches them, so that a machine too busy to run the event loop for a
    // second after the window is built still ends the chain in its usual order (the autoload's
    // rendering relabels the slot buttons, the language switch after it relabels them again).
    static inline int startup_delay_divisor = 1;
    static inline int startup_delay_multiplier = 1;
    static int startup_delay(int ms) { return ms * startup_delay_multiplier / startup_delay_divisor; }
    void cancel_after(QTimer* timer);

    // ---- What the window's state reads as (UI thread) ------------------------------------------
    const QString& base_dir() const { return BASE_DIR; }
    const QString& presets_path() const { return presets_dir; }
    const ProjectPtr& open_project() const { return project; }
    const ModePtr& active_slot_mode() const { return active_mode; }
    int active_slot_index() const { return active_slot_idx; }
    const std::string& language_code() const { return current_lang; }
    const std::map<std::string, std::string>& tooltip_table() const { return active_tooltips; }
    QWidget* open_tooltip() const { return tooltip_win; }  // the tooltip shown, or null
    ModernStepList* current_step_list() const { return step_list; }  // null until one exists
    const QPointer<QPlainTextEdit>& prompt_box() const { return entry_ai_prompt; }
    // The simulation clock: running, its minute of the day, its speed, and its pending tick (null
    // when none is armed; cancel_after() accepts it).
    bool simulating() const { return sim_running; }
    double simulation_minute() const { return _sim_float; }
    int simulation_speed() const { return sim_speed; }
    QTimer* simulation_timer() const { return sim_job; }
    // Acclimatisation: on or off, its start (seconds since the epoch) and its length in days.
    bool acclimatizing() const { return acclim_active; }
    double acclimatization_start() const { return acclim_start_time; }
    double acclimatization_days() const { return acclim_total_days; }
    const std::optional<Json>& acclimatization_days_stored() const { return acclim_days_stored; }
    // Effects: the minute of the last inserted storm step, whether the biotope place table is set,
    // whether new template slots fade in (on when absent), and the weather engine's switch.
    const std::optional<int>& storm_minute() const { return current_random_storm_time; }
    bool biotope_places_set() const { return biotope_gps_matrix; }
    const std::optional<bool>& template_fading() const { return profile_fading_enabled; }
    bool weather_engine_on() const { return weather_engine_enabled; }
    // The subsystems the window owns (null while one was not made).
    JobRunner& job_runner() const { return *jobs; }
    WindowNetworkManager* network() const { return network_manager.get(); }
    WindowInstaller* installer() const { return hardware_installer.get(); }
    DeviceManagement* system_management() const { return device_management; }
    LiveFades* fades() const { return live_fades.get(); }
    TankWardenEngine* habitat() const { return tankwarden.get(); }
    EditHistory* slot_history() const { return edit_history.get(); }
    // Waits up to `timeout_ms` for the autosave files on their way to disk; true when none is left.
    bool flush_autosaves(int timeout_ms);

    // The simulation speed text ("x1" at start): the speed box's current text.
    QString speed_var() const;
    void set_speed_var(const QString& text);

    // ---- State shared with worker threads (controller link, live fades) ----------------------
    // Flags are atomics; texts and value lists are read and written through the accessors.
    bool board_found() const;  // the discovery found the controller
    void set_board_found(bool found);
    bool discover_running() const;  // the start-up discovery is under way
    void set_discover_running(bool running);
    std::optional<std::string> controller_ip() const override;
    void set_controller_ip(std::optional<std::string> ip);
    std::string detected_board_ssid() const;
    void set_detected_board_ssid(std::string ssid);
    std::string real_ssid() const override;
    void set_real_ssid(std::string ssid);
    std::vector<double> current_led_states() const;  // last values sent live, by channel
    void set_current_led_states(std::vector<double> values);

    // ---- Shell operations (this file's own) ---------------------------------------------------
    // Any thread. From a worker it returns at once; the line is written on the UI thread.
    void log_message(const QString& message, const LogLevel& level = QStringLiteral("info")) override;
    void log_message(const std::string& message, const std::string& level = "info");
    void log_message(const char* message, const char* level = "info");

    // UI thread. Tooltip 10 px right of and 20 px below the global point; empty text shows none.
    void _show_tooltip(const QPoint& global_pos, const QString& text);
    void _hide_tooltip();
    // The text of a tt_ key in active_tooltips, empty when missing.
    QString tooltip_text(const std::string& key) const override;

    void update_global_status_indicators();
    void _show_context_menu(const QPoint& global_pos);
    // Built on each right click; exposed so that tests can read its entries.
    QMenu* build_context_menu();

    void switch_system_language(const QString& selected_language);
    void _update_board_clock_loop();
    void on_app_close();
    // Full repaint of the day timeline (skipped without a day editor).
    void _redraw_timeline();

    // Language code of a selection name ("Englisch" -> "en"); unknown names give "en".
    static std::string lang_code_for(const QString& selected_language);

    // ---- Slots and profile files: slot_operations.cpp -------------------------------------------
    void select_profile(const std::vector<ModePtr>& modes, int index);
    void select_profile(const ModePtr& mode, int index);
    void ZWECK_CYBERPUNK_SAVE_CURRENT();
    // SAVE's writing, once its target is settled: the linked document, or a new one (none).
    void save_current_to(const std::optional<QString>& linked);
    void ZWECK_CYBERPUNK_SAVE_NEU();
    void ZWECK_CYBERPUNK_LOAD_NEU(const QString& start_dir = QString());
    void _auto_load_at_start();
    void add_mode();
    void rename_mode();
    void delete_mode();
    void copy_mode();
    void handle_editor_data_mutated();
    // Makes `mode` the active one and redraws the editor with it, without selecting a slot: the
    // slot list and its index, the step list and the editor's selected step stay as they are.
    // Null leaves the window without an active mode (the steps that need one skip).
    void show_as_active_mode(const ModePtr& mode);
    // Puts `other` in place of the open project (null: none) and returns the one it held; nothing
    // else changes. The window's own operations always keep a project open: this is the one way to
    // the steps that skip without one.
    ProjectPtr exchange_project(ProjectPtr other);
    Json build_current_export_data();
    // Loads a profile chosen in the load browser; closes `ui_overlay` (the browser panel) on success.
    void _inline_file_selected(const QString& filepath, QWidget* ui_overlay = nullptr);
    // The start-up autoload's rendering, 200 ms after it; selects slot `slot`.
    void _delayed_kaltstart_rendering(int slot = 0);
    // The program's own restart: writes the slots (names, steps, effect switches, source files,
    // the active slot, the acclimatisation and the autosave state) to the hand-over file under
    // `mark`. UI thread.
    bool hand_over_slots(const QString& mark);
    // A start marked as the program's own restart: takes the slots back from the hand-over file
    // (and deletes it) instead of the autoload list. False for a normal start, or when the file
    // cannot be read (a log line says so); the autoload list loads then.
    bool _take_over_slots();

    // ---- Undo and redo of the slots' steps: edit_operations.cpp ---------------------------------
    // Ctrl+Z undoes the newest edit of the edited slot, Ctrl+Shift+Z and Ctrl+Y redo; each slot
    // keeps its own levels. An edit keeps the steps of `mode` before it changes them; the commit
    // after it records one level when something changed (`label` names it instead of the change).
    void begin_slot_edit(const ModePtr& mode, const QString& label = QString()) override;
    void commit_slot_edit() override;
    // Each is an edit like any other: autosave, editor, bars, step list and indicators follow, and
    // the log view names what was undone ("↶ ...") or redone ("↷ ...").
    void undo_slot_edit();
    void redo_slot_edit();

    // ---- Editor hooks: editor_hooks.cpp --------------------------------------------------------
    void edit_step(const StepPtr& step);
    void handle_bar_widget_change(int ch_idx, int pct_value);

    // ---- Controller link: link_operations.cpp ---------------------------------------------------
    void execute_hybrid_upload();  // UPLOAD: the network manager's upload of the active mode
    // The window's own upload variant (nothing calls it): null = the active mode, a list = a timeline.
    void execute_hybrid_upload(const Json& json_payload_data);
    void auto_discover_board();    // start-up discovery on the LAN (worker)
    void push_single_slot(int index, const ModePtr& mode);
    void sync_time_auto();                            // SYNC: the PC's clock to the board
    void _send_time_to_hardware(const Json& payload);  // clock-sync worker (search and one retry)
    void open_manual_time_popup();                    // right click on SYNC
    void confirm_delete_active_template();            // DELETE
    void open_active_template_selector();             // SET ACTIVE TEMPLATE
    void show_template_activated(const QString& template_name);  // the 3 s toast
    void clear_controller_hardware();                 // wipe every slot on the board (nothing calls it)
    std::string hardware_id() const;                  // identity of the found controller
    void set_hardware_id(std::string id);

    // ---- Simulation and effects (live_view.cpp, simulation.cpp, effect_switches.cpp,
    // biotope_operations.cpp) --------------------------------------------------------------------
    void toggle_simulation();
    void _sim_tick();
    void _stop_failed_simulation(const QString& reason);
    void change_sim_speed(const QString& choice);
    void reset_simulation();
    // Puts the clock at `minute` of the day; its next tick goes on from there (PLAY starts at the
    // editor's cursor instead). Running or paused stays as it is.
    void seek_simulation(double minute);
    // One tick by hand. A running clock runs its pending tick now and arms the next as its timer
    // would; a paused clock moves by one tick as a running one would (the view, the gauge and the
    // live stream follow) and stays paused, with no tick armed.
    void step_simulation();
    void handle_timeline_simulation_moved(double current_minutes,
                                          const std::optional<std::vector<double>>& brightness_override = std::nullopt);
    void toggle_acclimatization_mode();
    // The values as the display shows them while acclimatisation runs (unchanged otherwise).
    std::vector<double> get_acclimatized_brightness(const std::vector<double>& values);
    void toggle_clouds_simulation();
    void toggle_storm_simulation();
    void _tankwarden_tick();
    void apply_algae_guard();  // caps the fifth channel of the active mode's steps at 20
    bool apply_quick_template(const std::string& template_id);
    void sync_with_tropical_weather();
    // Fades the controller's live output to targets keyed "Channel 1" ... "Channel 5" on a worker.
    // Any thread.
    void fade_led_channels(const std::vector<std::pair<std::string, double>>& target_channels,
                           double duration_seconds = 5.0);
    void open_template_config_popup(const std::string& template_key, const ModePtr& active_mode_override = nullptr);

    // ---- Provisioning and setup button (setup_entry.cpp, link_operations.cpp) -------------------
    // The setup button (repair false) and the system window's repair (true).
    void start_hardware_setup_process(bool repair = false);
    // The board button under the address field: system management, checking or setup.
    void setup_lab_override_button(bool force_setup = false);
    void open_system_management();  // the system-management window

    // ---- AI assistant: assistant_operations.cpp -------------------------------------------------
    void open_ai_prompt_dialog();  // the right sidebar's "Launch AI Assistant"
    // Computes the schedule off the UI thread, then shows the modal review window; `built` runs on
    // the UI thread once the window is shown, or at once for a blank prompt (no window then).
    // `wanted`, when given, is asked once the points are there: false (the asking dialog was
    // closed meanwhile) drops them and no review window opens; `built` runs all the same.
    void open_ai_review_popup(const QString& text_input, std::function<void()> built = {},
                              std::function<bool()> wanted = {});
    // Records one phrase on a worker thread and puts its transcript into entry_ai_prompt. Ignored
    // while a dictation is running.
    void start_microphone_dictation();

    // ---- The window as its managers see it (link_operations.cpp) --------------------------------
    // The window as a controller link sees it (address field, status ring, log view, boxes).
    std::shared_ptr<LinkHost> make_link_host();
    // What a network manager of the window is built with (a new link host each time).
    WindowLinkParts network_manager_parts();

    // ---- Manager and engine creation (link_operations, installer_setup, setup_entry, simulation).
    // Each sets its member (or leaves it null) and must not fail.
    void _create_network_manager();
    void _create_hardware_installer();
    void _create_device_management();
    void _create_cloud_engine();
    void _create_tankwarden();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The slot operations' view helpers (slot_views.h) and the window's host for the controller
    // link (link_operations.cpp) reach the views and engines below.
    friend struct slot_views;
    friend class AppLinkHost;

    // ---- State (attributes in construction order) --------------------------------------------
    QString BASE_DIR;
    QString presets_dir;
    int active_slot_idx = 0;

    // The project and its active mode (always set by the window's own operations).
    ProjectPtr project;
    ModePtr active_mode;

    // The simulation clock: running, its pending tick (or null), its minute of the day, its speed.
    bool sim_running = false;
    QTimer* sim_job = nullptr;
    double _sim_float = 0.0;
    int sim_speed = 1;

    // ---- What the window owns that is no Qt child --------------------------------------------
    // Each is a unique_ptr, declared in the order they depend on each other (a later one may use
    // an earlier one), so that the members' own end takes them down in reverse, before the
    // window's Qt children (its widgets, timers and the system-management object, held as plain
    // pointers) go with the window. One exception to that order: the job runner, made first, is
    // ended first, by the destructor, because its jobs use the managers and engines below: its
    // end stops the jobs and waits for them before any of those goes.
    std::unique_ptr<JobRunner> jobs;  // every background job of the window (common/jobs.h)
    std::unique_ptr<WindowNetworkManager> network_manager;
    std::unique_ptr<WindowInstaller> hardware_installer;
    std::unique_ptr<CloudDriftEngine> cloud_engine;
    std::unique_ptr<ThunderstormEngine> thunder_engine;
    std::unique_ptr<LiveFades> live_fades;         // shared state of the live fades; sends through the network manager
    std::unique_ptr<TankWardenEngine> tankwarden;  // calls back into the window
    std::unique_ptr<EditHistory> edit_history;     // undo and redo levels of the slots
    // Writes the live autosave files off the UI thread; created on first use, drained on close.
    std::unique_ptr<BackgroundWriter> autosave_writer;

    DeviceManagement* device_management = nullptr;  // a Qt child of the window
    std::optional<int> current_random_storm_time;  // minute of the last inserted storm step
    bool biotope_gps_matrix = false;               // the biotope place table is set (a template slot was created)
    std::optional<bool> profile_fading_enabled;    // new template slots fade in (on when absent)
    bool weather_engine_enabled = false;

    bool acclim_active = false;
    double acclim_start_time = 0.0;  // seconds since the epoch
    double acclim_total_days = 7.0;
    // The "days" value as the loaded document stored it (a whole number, a text, null), written
    // back as it was while acclim_total_days still holds what was read from it.
    std::optional<Json> acclim_days_stored;

    std::map<std::string, std::string> active_tooltips;  // tt_ key -> text (UTF-8)
    std::string current_lang = "en";

    // ---- Toolbar (built by _build_layout) -----------------------------------------------------
    QPushButton* btn_save_json = nullptr;
    QPushButton* btn_load_json = nullptr;
    QPushButton* btn_live_mix = nullptr;
    AquaristikLeftWidget* left_aquaristik_widget = nullptr;
    CyberGlowIndicator* cyber_ring = nullptr;
    AquaristikRightWidget* right_aquaristik_widget = nullptr;
    QLabel* lbl_board_clock = nullptr;
    QPushButton* btn_upload = nullptr;
    QPushButton* btn_time_sync = nullptr;
    QPushButton* btn_clear_hw = nullptr;
    QPushButton* btn_set_active = nullptr;

    // ---- Workspace (built by _build_layout) ---------------------------------------------------
    ModernModeSidebar* sidebar = nullptr;
    ChannelBarsWidget* bars_widget = nullptr;  // null until the channel bars exist
    DayScheduleEditor* curve_editor = nullptr;  // null until the day editor exists
    QLabel* lbl_sim_time = nullptr;
    QPushButton* btn_sim_play = nullptr;
    QPushButton* btn_sim_reset = nullptr;
    QLabel* lbl_sim_speed = nullptr;
    QLabel* lbl_sim_title = nullptr;
    QComboBox* speed_cb = nullptr;
    std::vector<LevelBar*> monitor_bars;
    std::vector<QLabel*> monitor_pct_labels;
    std::vector<QLabel*> monitor_name_labels;
    RightProControlSidebar* right_sidebar = nullptr;  // null until the right sidebar exists
    ModernStepList* step_list = nullptr;  // set by the left sidebar; null until the step list exists
    QWidget* tooltip_win = nullptr;  // the open tooltip, or null

    // ---- State shared with worker threads (see the accessors above) -----------------------------
    std::atomic<bool> board_found_{false};
    std::atomic<bool> discover_running_{false};

    // Autosave files whose failure is already in the log view: a failure is reported once, until
    // a write of that file succeeds again. UI thread only.
    std::set<QString> autosave_failures_reported;
    QPointer<QPlainTextEdit> entry_ai_prompt;  // prompt box of the newest prompt dialog
    bool dictation_running = false;            // UI thread only

    // Owned state and views that only the window's own operations use.
    int active_ch_var = 0;  // channel the day editor edits by default
    CloudDriftEngine* effects_engine = nullptr;  // the same engine as cloud_engine
    QFrame* toolbar = nullptr;
    QLabel* lbl_logo_brand = nullptr;  // null when the logo file is missing
    QFrame* hardware_control_container = nullptr;
    QFrame* right_workspace = nullptr;
    QFrame* sim_panel = nullptr;
    QFrame* monitor_panel = nullptr;
    std::atomic<bool> _radar_running_lock{false};

    // The widgets' view of the window (ui/window_host.h), reached through the host only:
    // host_operations.cpp.
    QWidget& host_widget() override;
    void show_tooltip(const QPoint& global_pos, const QString& text) override;
    void hide_tooltip() override;
    std::string language() const override;
    ProjectPtr current_project() const override;
    ModePtr current_mode() const override;
    int current_slot() const override;
    ModePtr editor_mode() const override;
    bool simulation_running() const override;
    QString presets_folder() const override;
    void show_phase_readout(const PhaseReadout& readout) override;
    void show_hardware_readout(const HardwareReadout& readout) override;
    void show_status(const QString& text, bool busy) override;

    // What the widgets' signals ask of the window (host_operations.cpp): each is connected when
    // the widget is built, directly, so it runs inside the widget's own call.
    void _connect_sidebar();
    void _connect_step_list(ModernStepList* list);
    void _connect_right_sidebar();
    void _connect_device_management();
    // A template's settings were applied to `target`: the fade and weather choices are kept, and
    // the slot list, the day editor, the step list and the indicators show the changed slot.
    void _template_settings_applied(const ModePtr& target, bool fade, bool weather);
    void _open_wifi_popup();  // nothing without a network manager

    // Views whose classes live in other folders (workspace_views.cpp).
    QWidget* _make_channel_bars(QWidget* parent);
    QWidget* _make_day_editor(QWidget* parent);
    QWidget* _make_right_sidebar(QWidget* parent);
    const Mode* _editor_mode() const;  // the mode the day editor shows, or null
    int _cursor_minute() const;        // minute under the editor's time cursor (0 without one)
    void _refresh_step_list();
    void _update_right_sidebar();
    // Parts of the language switch that touch those views.
    void _relabel_channel_bars(const QString& channel_heading, const QString& brightness_heading,
                               const std::vector<QString>& default_names);
    void _rebuild_step_list();
    void _set_editor_hint(const QString& text);
    void _relabel_right_sidebar(const Json& table);

    void _build_layout();
    void _build_toolbar();
    void _build_workspace();
    void _open_live_mix();
    void _write_log_line(const QString& message, const QString& level);
    void _install_edit_shortcuts();
    void _step_slot_history(bool undo);

    QTimer* clock_timer_ = nullptr;
    std::vector<QTimer*> pending_timers_;  // armed by after() and not yet fired or cancelled
    mutable std::mutex shared_mutex_;
    std::optional<std::string> controller_ip_;
    std::string detected_board_ssid_;
    std::string real_ssid_;
    std::string hardware_id_;
    std::vector<double> current_led_states_;
};

}  // namespace rc
