#pragma once
// Facts about one firmware image file from esptool's read-only "image-info" command, and the flash
// address of an image by chip id. Blocking: the maintenance tool calls it on its only thread.
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "common/json.h"

namespace rc {

// Flash address of the firmware image by chip id ("esp32" -> "0x1000").
const std::vector<std::pair<QString, QString>>& FLASH_ADDRESSES();
std::optional<QString> flash_address_for(const QString& chip_id);

struct ImageInfoResult {
    bool success = false;
    QString output;  // standard output on success, else the error output or the start error
};

// Runs `esptool image-info <path>`. Never throws. `timeout_s` bounds the run (a hung esptool
// counts as failed).
ImageInfoResult inspect_with_esptool(const QString& path, double timeout_s = 120.0);

// Turns image-info text into the analysis record (without flash_address). Accepts any text.
Json parse_esptool_output(const QString& output);

}  // namespace rc
