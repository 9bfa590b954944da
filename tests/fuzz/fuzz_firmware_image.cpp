// esptool's image-info report on a firmware image: the image facts and its segment layout.
#include "analysis/firmware_image.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)rc::compact_json(rc::parse_esptool_output(rc::fuzz::text(data, size)));
    return 0;
}
