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

// How a store call ended: kept, refused (no store, or the store said no), or no answer in time.
enum class KeyStoreOutcome { Stored, Refused, NoAnswer };
// How long a store call waits for the credential store's answer by default.
inline constexpr int kKeyStoreWaitMs = 10000;

// Puts the key into the credential store; `done` runs once: Stored once it is kept, Refused with
// the reason when there is no store or it refused, NoAnswer with a reason when the store has not
// answered within `wait_ms` (a store that takes the call and never replies; a later answer is
// dropped). Never falls back to a clear-text file.
void store_wifi_key(const QString& key, int wait_ms, std::function<void(KeyStoreOutcome outcome, const QString& error)> done);
// Reads the key back; `done(key)` with the key, or nothing when there is none or no store.
void load_wifi_key(std::function<void(std::optional<QString> key)> done);

// The log line when the key cannot be kept (no secret in it).
QString wifi_key_not_stored_line(const QString& reason);
// The log line when an older file's clear-text key could not be moved into the store, because the
// store did not answer: the key stays in that file (no secret in it).
QString wifi_key_stays_line(const QString& path);

}  // namespace rc
