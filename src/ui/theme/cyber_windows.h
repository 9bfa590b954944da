#pragma once
// Two small themed windows of the kit: a file picker and a message. Both return at once, draw a
// fresh random theme and take no input grab. UI thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace rc {

// "⚡ Firmware Core", 600 x 400: one button per path (labelled with the path); returns the window.
// When it has gone, `chosen` gets the pressed path, or none when it was closed otherwise.
QWidget* cyber_firmware_picker(QWidget* parent, const QStringList& paths,
                               std::function<void(std::optional<QString>)> chosen);

// 420 x 220: the title, the text and an OK button that closes it; returns the window at once.
// The kind ("info" when omitted) does not change the look.
QWidget* cyber_message(QWidget* parent, const QString& title, const QString& text,
                       const QString& kind = QStringLiteral("info"));

}  // namespace rc
