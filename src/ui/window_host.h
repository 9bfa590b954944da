#pragma once
// What the widgets may ask of the main window: the slot in view, the log view, the tooltips, the
// toolbar read-outs and the commands behind their buttons. The main window implements it; a widget
// is given it when built, or finds it as its top-level window (window_host_of). UI thread unless a
// member says otherwise.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"

class QPlainTextEdit;
class QPoint;
class QPushButton;
class QTimer;

namespace rc {

class LinkHost;
class ModernStepList;
class TankWardenEngine;
class WindowNetworkManager;

// What the toolbar's left read-out shows: the phase, the next step and the light's PAR.
struct PhaseReadout {
    QString phase;
    QString next_step;
    int par = 0;
};

// What the toolbar's right read-out shows: temperature, Wi-Fi signal (dBm) and LED load (whole %).
struct HardwareReadout {
    double temperature = 0.0;
    int rssi = 0;
    int led_load = 0;
};

class WindowHost {
public:
    // The main window as a widget: the parent of pop-ups, whose geometry they follow.
    virtual QWidget& host_widget() = 0;

    // ---- Log view and tooltips ------------------------------------------------------------------
    // Any thread; from a worker the line is written on the UI thread.
    virtual void log_message(const QString& message, const QString& level = QStringLiteral("info")) = 0;
    // Tooltip 10 px right of and 20 px below the global point; empty text shows none.
    virtual void show_tooltip(const QPoint& global_pos, const QString& text) = 0;
    virtual void hide_tooltip() = 0;
    // The text of a tt_ key of the current language, empty when missing.
    virtual QString tooltip_text(const std::string& key) const = 0;

    // ---- What the window shows ------------------------------------------------------------------
    virtual std::string language() const = 0;     // "en", "de", ...
    virtual ProjectPtr current_project() const = 0;
    virtual ModePtr current_mode() const = 0;      // the active slot's mode, or null
    virtual int current_slot() const = 0;          // index of the active slot
    virtual ModePtr editor_mode() const = 0;       // the mode the day editor shows, or null
    virtual bool simulation_running() const = 0;
    virtual QString presets_folder() const = 0;    // where profiles are saved
    virtual std::optional<std::string> controller_ip() const = 0;  // any thread
    virtual std::string real_ssid() const = 0;                     // any thread
    virtual void set_real_ssid(std::string ssid) = 0;              // any thread
    virtual void set_hardware_id(std::string id) = 0;              // any thread
    virtual TankWardenEngine* habitat_engine() const = 0;          // null without one
    // The toolbar read-outs (each skipped while it does not exist).
    virtual void show_phase_readout(const PhaseReadout& readout) = 0;
    virtual void show_hardware_readout(const HardwareReadout& readout) = 0;
    // The status ring's text and whether it pulses.
    virtual void show_status(const QString& text, bool busy) = 0;
    // The setup button under the address field, or null.
    virtual QPushButton* setup_button() const = 0;
    // The port the installer selected last (empty without one).
    virtual QString installer_port() const = 0;

    // ---- Timers ---------------------------------------------------------------------------------
    // One-shot timer on the UI thread (see the main window's after()).
    virtual QTimer* after(int ms, std::function<void()> fn) = 0;

    // ---- Edits of the slots ---------------------------------------------------------------------
    // Before an edit of `mode` (the undo history keeps its steps) and after it.
    virtual void begin_slot_edit(const ModePtr& mode, const QString& label = QString()) = 0;
    virtual void commit_slot_edit() = 0;
    virtual void edit_step(const StepPtr& step) = 0;
    virtual void select_profile(const std::vector<ModePtr>& modes, int index) = 0;
    virtual void add_mode() = 0;
    virtual void rename_mode() = 0;
    virtual void delete_mode() = 0;
    virtual void copy_mode() = 0;
    // Full repaint of the day timeline (skipped without a day editor).
    virtual void redraw_timeline() = 0;
    // A template's settings were applied to `target`: the fade and weather choices are kept, and
    // the slot list, the day editor, the step list and the indicators show the changed slot.
    virtual void template_settings_applied(const ModePtr& target, bool fade, bool weather) = 0;
    // The step list built by the left sidebar.
    virtual void set_step_list(ModernStepList* list) = 0;

    // ---- Commands ---------------------------------------------------------------------------------
    virtual void start_hardware_setup_process(bool repair = false) = 0;
    virtual void setup_lab_override_button(bool force_setup = false) = 0;
    virtual void open_template_config_popup(const std::string& template_key, const ModePtr& active_mode_override = nullptr) = 0;
    virtual void open_wifi_popup() = 0;  // nothing without a network manager
    virtual void toggle_acclimatization_mode() = 0;
    virtual void toggle_clouds_simulation() = 0;
    virtual void toggle_storm_simulation() = 0;
    virtual void sync_with_tropical_weather() = 0;
    virtual bool apply_quick_template(const std::string& template_id) = 0;
    virtual void open_ai_prompt_dialog() = 0;
    virtual void start_microphone_dictation() = 0;
    virtual void open_ai_review_popup(const QString& text_input, std::function<void()> built = {},
                                      std::function<bool()> wanted = {}) = 0;
    // The prompt box of the newest prompt dialog (dictation writes into it).
    virtual void set_prompt_box(QPlainTextEdit* box) = 0;
    // The clock sync of a manually chosen moment.
    virtual void send_time_to_controller(const Json& payload) = 0;
    virtual void show_template_activated(const QString& template_name) = 0;
    // The window's controller link, or null.
    virtual WindowNetworkManager* link_manager() const = 0;
    // The window as a controller link sees it (address field, status ring, log view, boxes), for a
    // network manager of the window.
    virtual std::shared_ptr<LinkHost> make_link_host() = 0;

protected:
    ~WindowHost() = default;
};

// The host of the window `widget` lies in, or null (a widget shown on its own).
inline WindowHost* window_host_of(const QWidget* widget) {
    return widget ? dynamic_cast<WindowHost*>(widget->window()) : nullptr;
}

// A host that reads as null once its window is destroyed (for work that outlives a call).
class HostPointer {
public:
    HostPointer() = default;
    explicit HostPointer(WindowHost* host) : host_(host), widget_(host ? &host->host_widget() : nullptr) {}
    // From a guarded pointer to the window itself.
    template <class Window>
    HostPointer(const QPointer<Window>& window) : host_(window.data()), widget_(window.data()) {}
    WindowHost* get() const { return widget_ ? host_ : nullptr; }
    WindowHost* operator->() const { return get(); }
    WindowHost& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    QWidget* widget() const { return widget_.data(); }

private:
    WindowHost* host_ = nullptr;
    QPointer<QWidget> widget_;
};

}  // namespace rc
