// The partition-table region read from a board's flash, and the firmware signature scan of flash
// content.
#include "analysis/hardware_analyzer.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray region = rc::fuzz::qbytes(data, size);
    (void)rc::compact_json(rc::decode_partition_table(region));
    (void)rc::scan_firmware_signatures(region);
    return 0;
}
