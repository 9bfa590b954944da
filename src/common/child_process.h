#pragma once
// What every child process of the program (curl, nmcli, esptool, lsof, python3, ...) starts with.
#include <QProcessEnvironment>
#include <QString>

class QProcess;

namespace rc {

// True for a setting that holds a secret: REEFCANVAS_<NAME> where NAME speaks of a key, secret,
// token, password or passphrase (REEFCANVAS_AI_KEY, REEFCANVAS_SPEECH_KEY, a Wi-Fi key, ...).
bool is_secret_setting(const QString& variable);

// This process's environment without its secret settings: a child needs none of them.
QProcessEnvironment child_environment();

// Gives `process` child_environment(); call before starting it. (The program's own restart keeps
// the whole environment and does not go through here.)
void prepare_child(QProcess& process);

}  // namespace rc
