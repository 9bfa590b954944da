#pragma once
// A LinkHost for tests without a main window: an address field text and a voltage set by the test, and every window step (status ring, log line, box) recorded in order as text:
//   "ring UPLOADING on", "ring READY off", "log ok <text>", "warning <title> | <text>", "error ...".
// Boxes return at once.
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

#include "link/link_host.h"

namespace rc::test {

class RecordingLinkHost : public rc::LinkHost {
public:
    std::optional<QString> field = QStringLiteral("192.168.4.1");  // nullopt: no address field
    rc::Json voltage = 12;

    std::optional<QString> address_field_text() const override {
        std::lock_guard lock(mutex_);
        return field;
    }
    void write_address_field(const QString& text, bool lock_field) override {
        {
            std::lock_guard lock(mutex_);
            field = text;
        }
        record(QStringLiteral("field ") + text + (lock_field ? QStringLiteral(" locked") : QString()));
    }
    void set_field(std::optional<QString> text) {
        std::lock_guard lock(mutex_);
        field = std::move(text);
    }
    rc::Json project_voltage() const override { return voltage; }
    void update_status(const QString& text, bool active) override {
        record(QStringLiteral("ring ") + text + (active ? QStringLiteral(" on") : QStringLiteral(" off")));
    }
    void log(const QString& message, const QString& level) override {
        record(QStringLiteral("log ") + level + QLatin1Char(' ') + message);
    }
    void show_warning(const QString& title, const QString& message) override {
        record(QStringLiteral("warning ") + title + QStringLiteral(" | ") + message);
    }
    void show_error(const QString& title, const QString& message) override {
        record(QStringLiteral("error ") + title + QStringLiteral(" | ") + message);
    }

    QStringList events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    void record(const QString& e) {
        std::lock_guard lock(mutex_);
        events_ << e;
    }

private:
    mutable std::mutex mutex_;
    QStringList events_;
};

}  // namespace rc::test
