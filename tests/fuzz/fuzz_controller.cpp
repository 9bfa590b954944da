// Answers of the controller board: the identity reply (a whole raw HTTP answer), the telemetry
// document, the template list, upload and clock answers, the station address reply.
#include "common/json.h"
#include "fuzz_input.h"
#include "link/clock.h"
#include "link/discovery.h"
#include "link/hardware_network.h"
#include "link/wire_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = rc::fuzz::bytes(data, size);
    (void)rc::read_hardware_id_reply(body);
    rc::Json telemetry;
    if (rc::parse_json_text(body, &telemetry)) (void)rc::truthy(telemetry);
    try {
        (void)rc::read_template_list(body);
    } catch (const std::exception&) {
    }
    for (int status : {200, 409, 500}) (void)rc::read_upload_answer(status, body);
    (void)rc::read_rtc_answer(body);
    (void)rc::station_ip_from_reply(body);
    return 0;
}
