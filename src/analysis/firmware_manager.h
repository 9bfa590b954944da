#pragma once
// The firmware catalogue: the catalogue document from the firmware-database server, the entry of
// one chip family, the choice of an image (through the windows the user interface supplies), the
// download into the per-user cache, local images and the local information document.
//
// Network and file work runs on the caller's thread, and the windows' questions wait for the
// user's answer: a manager is used from a job (the provisioning run), never on the UI thread. The
// job's stop ends a transfer and a wait for a window.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

#include "common/jobs.h"
#include "common/json.h"

class QWidget;

namespace rc {

class FirmwareManager;

// A document of the wrong kind, or a download that failed (status, transfer, file).
struct FirmwareError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A download whose bytes may not be flashed (or that may not be fetched at all); the text says why.
// Nothing of it is left in the cache.
struct FirmwareRefused : FirmwareError {
    using FirmwareError::FirmwareError;
};

// The windows of the catalogue; the user interface supplies them (ui/analysis).
class FirmwareWindows {
public:
    virtual ~FirmwareWindows() = default;
    // Shows the firmwares of `controller` and returns the confirmed entry, or null (also when the
    // manager's stop comes first). From a job.
    virtual Json choose_firmware(FirmwareManager& manager, const Json& controller) = 0;
    // Lets the user pick one of `paths`; none when the window was closed without a choice or `stop`
    // came first. From a job.
    virtual std::optional<QString> pick_file(QWidget* parent, const QStringList& paths, const StopToken& stop) = 0;
    // A message that does not wait. Any thread.
    virtual void show_message(QWidget* parent, const QString& title, const QString& text, const QString& kind) = 0;
};

// Where the catalogue lives: setting FIRMWARE_DB_URL (no built-in value).
QString firmware_db_base_url();
// $HOME/.local/share/Reefcanvas/firmware_cache, whatever XDG_DATA_HOME says.
QString firmware_cache_folder();
// True when `file` is a bare file name: not empty, ".", "..", no "/", "\", ":" or control character.
bool is_bare_file_name(const QString& file);

// Why the image at `path` must not be flashed, or none when it may: it must start with the ESP
// image byte 0xE9, and come over https or match the entry's "sha256" (when the entry has one,
// it must match).
std::optional<QString> flash_refusal(const QString& path, const Json& entry);

// The flash address of a downloaded image from the program copy of the catalogue
// (<base_dir>/firmware_database/firmware_database.json): the matching entry's
// analysis.flash_address, else the chosen catalogue entry's own analysis.flash_address (`firmware`),
// else the chip's table address, else "0x0". An unreadable or malformed copy is reported to `warn`
// and falls back the same way.
QString program_flash_address(const QString& base_dir, const QString& chip, const QString& image_path,
                              const std::function<void(const QString&)>& warn = {},
                              const Json& firmware = Json());

// Reads the catalogue server's reply body into *doc: UTF-8 JSON text within the nesting limit.
// The reason otherwise (empty on success).
QString read_catalogue_text(const std::string& body, Json* doc);

class FirmwareManager {
public:
    using Logger = std::function<void(const QString&)>;

    // Creates the cache folder (throws FirmwareError when it cannot) and logs base and cache.
    FirmwareManager(const QString& base_dir, Logger logger = {}, QWidget* parent = nullptr,
                    FirmwareWindows* windows = nullptr);

    QString base_dir;
    Logger logger;
    QWidget* parent = nullptr;
    QString cache_dir;
    FirmwareWindows* windows = nullptr;
    // The stop of the job using the manager: it ends a transfer (as a failed download) and a wait
    // for a window (as no choice). Never requested by default.
    StopToken stop;
    // Time limits of the transfers in seconds, each covering connecting and every redirect.
    struct Limits {
        double catalogue = 10.0;     // the catalogue request as a whole
        double image_stall = 10.0;   // an image transfer that delivers no data
        double image_total = 600.0;  // an image transfer as a whole: 64 MiB fit at about 110 KiB/s
    } limits;

    // To the logger when there is one, else one console line.
    void log(const QString& message) const;

    // The catalogue document, or none (logged) on any failure.
    std::optional<Json> load_online_database() const;
    // The chip family's entry, or null. A document or "controllers" of the wrong kind throws
    // FirmwareError.
    Json get_online_firmware(const QString& chip_type) const;
    // The same for a catalogue document already read (null or {} when it gives none).
    Json entry_in_catalogue(const Json& doc, const QString& chip_type) const;
    // The user's confirmed firmware of `controller`, or null. The log lists the versions, at most
    // kMostListedVersions of them (a line says how many more there are).
    static constexpr std::size_t kMostListedVersions = 100;
    Json open_firmware_selector(const Json& controller);
    // The image in the cache folder, or none for an unusable entry. The bytes are judged, never the
    // URL: an entry with "sha256" uses the cached file only when it matches, else downloads (any
    // scheme) and keeps the bytes only when they match; an entry without "sha256" is downloaded
    // again each time, over https on every hop of the redirect chain. The bytes must start with
    // the ESP image byte 0xE9. A failed download throws FirmwareError, bytes that fail the check
    // (or a plain-http entry without "sha256") FirmwareRefused; either way no file is left.
    std::optional<QString> download_firmware(const Json& firmware) const;

    // Local firmware.
    QStringList scan_local_firmware() const;
    Json load_firmware_info(const QString& chip_type) const;
    void open_firmware_source_window(const QString& chip_type);
    std::optional<QString> select_firmware_file(const QString& chip_type);
    std::optional<QString> get_firmware(const QString& chip_type);

    // The radio label of a firmware row: version, two blanks, "- ", file.
    static QString row_label(const Json& firmware);
    // The confirmed firmware for a checked `choice`: the first entry whose "file" equals it.
    Json confirm_choice(const Json& firmwares, const QString& choice) const;

private:
    void show_required_notice(const Json& record, const QString& chip_type);
};

}  // namespace rc
