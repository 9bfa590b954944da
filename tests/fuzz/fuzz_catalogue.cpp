// The firmware catalogue from the firmware-database server: the reply text, the chip's entry, the
// selector's checks and rows, the confirmed choice.
#include <QTemporaryDir>

#include "analysis/firmware_manager.h"
#include "fuzz_input.h"

namespace {

rc::FirmwareManager& manager() {
    static QTemporaryDir home;
    static rc::FirmwareManager m = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        return rc::FirmwareManager(home.path(), [](const QString&) {});
    }();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rc::Json doc;
    if (!rc::read_catalogue_text(rc::fuzz::bytes(data, size), &doc).isEmpty()) return 0;
    rc::FirmwareManager& m = manager();
    try {
        for (const char* chip : {"esp32", "esp32s3"}) {
            const rc::Json entry = m.entry_in_catalogue(doc, QString::fromLatin1(chip));
            (void)m.open_firmware_selector(entry);  // no windows: checks and logs only
            if (!entry.is_object() || !entry.contains("firmwares") || !entry["firmwares"].is_array()) continue;
            const rc::Json& firmwares = entry["firmwares"];
            for (const rc::Json& fw : firmwares) {
                if (!fw.is_object()) continue;
                (void)rc::FirmwareManager::row_label(fw);
                if (fw.contains("file") && fw["file"].is_string())
                    (void)m.confirm_choice(firmwares, QString::fromStdString(fw["file"].get<std::string>()));
            }
        }
    } catch (const rc::FirmwareError&) {
    }
    return 0;
}
