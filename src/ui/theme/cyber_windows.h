#pragma once
// Two small themed windows of the kit: a file picker that waits for the choice, and a message
// that does not wait. Both draw a fresh random theme and take no input grab.
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace rc {

// "⚡ Firmware Core", 600 x 400: one button per path (labelled with the path). Returns the pressed
// path, or none when the window was closed otherwise; the caller waits while events keep being
// handled. Called off the UI thread, the window is shown on the UI thread and the call waits.
std::optional<QString> cyber_firmware_picker(QWidget* parent, const QStringList& paths);

// 420 x 220: the title, the text and an OK button that closes it; returns the window at once.
// The kind ("info" when omitted) does not change the look.
QWidget* cyber_message(QWidget* parent, const QString& title, const QString& text,
                       const QString& kind = QStringLiteral("info"));

}  // namespace rc
