#pragma once
// The last Wi-Fi credentials entered: the network name in ~/.wifi_config.json, the key in the
// system's credential store (never in a file). Store calls are asynchronous: call them on a thread
// with an event loop (the UI thread); their answers come back there.
#include <QString>

#include <functional>
#include <optional>

namespace rc {

// "~/.wifi_config.json" with the home folder expanded.
QString default_wifi_config_path();

struct WifiConfigFile {
    QString ssid;       // "" when the member is missing
    QString clear_key;  // a key written in clear text by an older version, or ""
};
// The file's content; nothing when it is missing, unreadable, not JSON or not an object.
std::optional<WifiConfigFile> read_wifi_config(const QString& path);
// {"ssid": "…", "key": ""} on one line, non-ASCII escaped; replaced atomically. False on failure.
bool write_wifi_config(const QString& path, const QString& ssid);

// Puts the key into the credential store; `done(true, "")` once it is kept, `done(false, reason)`
// when there is no store or it refused. Never falls back to a clear-text file.
void store_wifi_key(const QString& key, std::function<void(bool stored, const QString& error)> done);
// Reads the key back; `done(key)` with the key, or nothing when there is none or no store.
void load_wifi_key(std::function<void(std::optional<QString> key)> done);

// The log line when the key cannot be kept (no secret in it).
QString wifi_key_not_stored_line(const QString& reason);

}  // namespace rc
