#pragma once
// What the widgets may ask of the main window: the slot in view, the log view, the tooltips and the
// language, the toolbar read-outs and the controller's address. The main window implements it; a
// widget is given it when built, or finds it as its top-level window (window_host_of). What a widget
// asks the window to do goes up as a signal of the widget, which the window connects; what a
// manager needs of the window is handed to it when it is built. UI thread unless a member says
// otherwise.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"

class QPoint;
class QTimer;

namespace rc {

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
    // The toolbar read-outs (each skipped while it does not exist).
    virtual void show_phase_readout(const PhaseReadout& readout) = 0;
    virtual void show_hardware_readout(const HardwareReadout& readout) = 0;
    // The status ring's text and whether it pulses.
    virtual void show_status(const QString& text, bool busy) = 0;

    // ---- Timers ---------------------------------------------------------------------------------
    // One-shot timer on the UI thread (see the main window's after()).
    virtual QTimer* after(int ms, std::function<void()> fn) = 0;

    // ---- Edits of the slots ---------------------------------------------------------------------
    // Before an edit of `mode` (the undo history keeps its steps) and after it.
    virtual void begin_slot_edit(const ModePtr& mode, const QString& label = QString()) = 0;
    virtual void commit_slot_edit() = 0;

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
