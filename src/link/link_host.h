#pragma once
// What the controller link needs of the main window, as a small interface: the program's window
// supplies one (app/link_operations.cpp), tests supply their own. Every member is called on the UI
// thread unless it says otherwise; a host that lacks a widget skips that step.
#include <QString>

#include <memory>
#include <optional>

#include "common/json.h"

namespace rc {

class LinkHost {
public:
    virtual ~LinkHost() = default;

    // The controller address field's current text, or nothing when the window has no such field.
    // Any thread: off the UI thread it gives the text the field held last (kept current by the UI).
    virtual std::optional<QString> address_field_text() const = 0;
    // Replaces the address field's text (discovery fills in the address it found); `lock` then
    // disables the field, else it keeps its enabled state. UI thread; skipped without a field.
    virtual void write_address_field(const QString& text, bool lock) = 0;

    // The project's supply voltage as stored; null without a project.
    virtual Json project_voltage() const = 0;

    // The status ring: a busy text while `active`, "READY" otherwise. Skipped without a ring.
    virtual void update_status(const QString& text, bool active) = 0;
    // The log view (level "ok", "info", "warn" or "err").
    virtual void log(const QString& message, const QString& level) = 0;
    // Themed boxes; each returns when the user closed it.
    virtual void show_warning(const QString& title, const QString& message) = 0;
    virtual void show_error(const QString& title, const QString& message) = 0;
};

}  // namespace rc
