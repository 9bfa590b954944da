#include "link/hardware_network.h"
#include "link/wifi_credentials.h"

#include <QDir>
#include <QUrl>

#include <chrono>

#include "common/console.h"
#include "common/http_client.h"
#include "common/numbers.h"
#include "common/threading.h"
#include "link/controller_address.h"
#include "link/ordered_sender.h"
#include "link/udp_sender.h"
#include "link/wire_formats.h"
#include "link/worker_group.h"

namespace rc {

namespace {

LinkHostFactory& factory_slot() {
    static LinkHostFactory factory = nullptr;
    return factory;
}

std::optional<std::string> url_text(const std::string& address, const char* path) {
    const std::optional<QUrl> url = controller_url(QString::fromStdString(address), QString::fromLatin1(path));
    if (!url) return std::nullopt;
    return url->toString(QUrl::FullyEncoded).toStdString();
}

HttpResponse post_json(const std::string& url, const std::string& body, double timeout_s) {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.content_type = "application/json";
    r.connect_timeout_s = timeout_s;
    r.read_timeout_s = timeout_s;
    r.max_body = 64 * 1024;
    return http_request(r);
}

std::string values_text(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += num_text(values[i]);
    }
    return out + "]";
}

void print_mode_dump(const Mode& mode) {
    console_line("========== ACTIVE MODE DEBUG ==========");
    console_line("TYPE: Mode");
    Json dict = Json::object();
    dict["name"] = mode.name;
    dict["steps"] = mode.steps.size();
    const auto put = [&](const char* key, const std::optional<bool>& v) {
        if (v) dict[key] = *v;
    };
    put("smooth_fading", mode.smooth_fading);
    put("weather_sync", mode.weather_sync);
    put("cloud_drift", mode.cloud_drift);
    put("thunderstorm", mode.thunderstorm);
    put("moon", mode.moon);
    put("acclimation", mode.acclimation);
    put("seasonal", mode.seasonal);
    put("algae_guard", mode.algae_guard);
    put("is_uploaded", mode.is_uploaded);
    if (mode.template_id) dict["template_id"] = *mode.template_id;
    console_line("DICT: " + compact_json(dict, false));
    console_line("=======================================");
}

}  // namespace

void set_link_host_factory(LinkHostFactory factory) { factory_slot() = factory; }
LinkHostFactory link_host_factory() { return factory_slot(); }

void with_host_on_ui(const std::weak_ptr<LinkHost>& host, std::function<void(LinkHost&)> fn) {
    post_to_ui([host, fn = std::move(fn)] {
        if (const auto h = host.lock()) fn(*h);
    });
}

std::string window_controller_address(const std::optional<QString>& field_text) {
    if (!field_text) return BOARD_AP_ADDRESS;
    const QString t = field_text->trimmed();
    return t.isEmpty() ? std::string(BOARD_AP_ADDRESS) : t.toStdString();
}

HardwareNetworkManager::HardwareNetworkManager(VuvoDIVApp& main_app)
    : HardwareNetworkManager(&main_app, link_host_factory() ? link_host_factory()(main_app) : nullptr) {}

HardwareNetworkManager::HardwareNetworkManager(VuvoDIVApp* main_app, std::shared_ptr<LinkHost> host)
    : app(main_app),
      config_path(default_wifi_config_path()),
      host_(std::move(host)),
      override_sender_(std::make_unique<OrderedSender>()),
      workers_(std::make_unique<WorkerGroup>()) {}

HardwareNetworkManager::~HardwareNetworkManager() {
    // Workers first: they hold no reference to the manager's members beyond these two.
    workers_.reset();
    override_sender_.reset();
}

std::optional<std::string> HardwareNetworkManager::controller_ip() const {
    std::lock_guard lock(mutex_);
    return controller_ip_;
}
void HardwareNetworkManager::set_controller_ip(std::optional<std::string> ip) {
    std::lock_guard lock(mutex_);
    controller_ip_ = std::move(ip);
}
std::optional<std::string> HardwareNetworkManager::serial_port() const {
    std::lock_guard lock(mutex_);
    return serial_port_;
}
void HardwareNetworkManager::set_serial_port(std::optional<std::string> port) {
    std::lock_guard lock(mutex_);
    serial_port_ = std::move(port);
}

std::string HardwareNetworkManager::get_target_ip() const {
    try {
        const std::optional<QString> text = host_ ? host_->address_field_text() : std::nullopt;
        if (!text) return BOARD_AP_ADDRESS;
        return text->trimmed().toStdString();
    } catch (...) {
        return BOARD_AP_ADDRESS;
    }
}

int HardwareNetworkManager::running_workers() const { return workers_->running(); }
bool HardwareNetworkManager::overrides_idle() const { return override_sender_->idle(); }

// ---- Upload -----------------------------------------------------------------------------------

bool HardwareNetworkManager::execute_hybrid_upload(const std::optional<std::string>& json_payload) {
    const std::string address = get_target_ip();
    std::string payload;
    if (json_payload) {
        payload = *json_payload;
    } else {
        console_line("🔥 Kein Payload übergeben - baue Profil aus RAM");
        try {
            const ModePtr mode = host_ ? host_->active_mode() : nullptr;
            if (!mode) throw std::runtime_error("Kein aktiver Modus vorhanden");
            print_mode_dump(*mode);
            payload = compact_json(preset_payload(*mode), false);
            console_line("🔥 RAM JSON erstellt: " + std::to_string(payload.size()) + " Bytes");
        } catch (const std::exception& e) {
            console_line(std::string("❌ Payload Erstellung fehlgeschlagen: ") + e.what());
            return false;
        }
    }
    if (host_) {
        host_->update_status(QStringLiteral("UPLOADING"), true);
        host_->log(QStringLiteral("Pumping multi-slot JSON payload to hardware via WLAN-Pump..."), QStringLiteral("info"));
    }
    workers_->start([this, address, payload] { run_upload(address, payload); });
    return true;
}

void HardwareNetworkManager::run_upload(const std::string& address, const std::string& payload) {
    const std::weak_ptr<LinkHost> host = host_;
    try {
        const std::optional<std::string> url = url_text(address, "/api/presets");
        console_line("UPLOAD URL: " + url.value_or("http://" + address + "/api/presets"));
        console_line("PAYLOAD TYPE: text");
        console_line("PAYLOAD SIZE: " + (payload.empty() ? std::string("NONE") : std::to_string(QString::fromStdString(payload).size())));
        if (!url) throw std::runtime_error("no valid URL");
        const HttpResponse res = post_json(*url, payload, 5.0);
        if (res.status == 0) throw std::runtime_error(res.error);
        if (res.status == 200) {
            with_host_on_ui(host, [](LinkHost& h) {
                h.log(QStringLiteral("✓ JSON Profile safely synchronized with VuvoDIV flash storage."), QStringLiteral("ok"));
            });
        } else {
            const UploadOutcome outcome = read_upload_answer(res.status, res.body);
            with_host_on_ui(host, [outcome](LinkHost& h) {
                switch (outcome.kind) {
                case UploadOutcome::SlotsFull:
                    h.show_warning(QStringLiteral("Preset Speicher voll"),
                                   QStringLiteral("Es sind bereits 5 Profile auf dem Controller gespeichert."));
                    break;
                case UploadOutcome::Refused:
                    h.show_error(QStringLiteral("Upload Fehler"), QString::fromStdString(outcome.message));
                    break;
                default:
                    h.show_error(QStringLiteral("Upload Fehler"),
                                 QStringLiteral("Der Controller hat einen unbekannten Fehler gemeldet."));
                    break;
                }
            });
        }
    } catch (...) {
        with_host_on_ui(host, [](LinkHost& h) {
            h.log(QStringLiteral("❌ Connection timeout to ESP32: Node unreachable."), QStringLiteral("err"));
        });
    }
    with_host_on_ui(host, [](LinkHost& h) { h.update_status(QStringLiteral("READY"), false); });
}

// ---- Live values ------------------------------------------------------------------------------

void HardwareNetworkManager::send_live_override(const std::vector<int>& channel_values) {
    send_live_override(Json(channel_values));
}

void HardwareNetworkManager::send_live_override(const Json& channel_values) {
    try {
        const std::optional<std::string> url = url_text(get_target_ip(), "/api/live_control");
        if (!url) return;
        const std::string body = compact_json(live_control_payload(channel_values), false);
        override_sender_->submit([url = *url, body] { post_json(url, body, 0.8); });
    } catch (...) {
    }
}

void HardwareNetworkManager::sync_hardware_time() {
    try {
        const std::optional<std::string> url = url_text(get_target_ip(), "/api/sync_time");
        if (!url) return;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        const std::string body = compact_json(time_stamp_payload(now), false);
        workers_->start([url = *url, body] { post_json(url, body, 2.0); });
    } catch (...) {
    }
}

void HardwareNetworkManager::_stream_sim_to_hardware(const std::vector<double>& values) {
    console_line("📤 STREAM FUNCTION CALLED");
    console_line("📤 VALUES: " + values_text(values));
    try {
        const std::string address =
            window_controller_address(host_ ? host_->address_field_text() : std::nullopt);
        const std::optional<ControllerAddress> target = parse_controller_address(QString::fromStdString(address));
        if (!target) return;
        const std::optional<std::string> packet = live_stream_packet(values);
        if (!packet) return;
        send_udp_datagram(target->host.toStdString(), LIVE_STREAM_PORT, *packet);
    } catch (...) {
    }
}

void HardwareNetworkManager::send_simulation_stream(const std::vector<double>& values) {
    try {
        const std::optional<ControllerAddress> target = parse_controller_address(QString::fromStdString(get_target_ip()));
        if (!target) return;
        const std::string host = target->host.toStdString();
        workers_->start([host, values] {
            if (const auto packet = live_stream_packet(values))
                send_udp_datagram_blocking(host, LIVE_STREAM_PORT, *packet);
        });
    } catch (...) {
    }
}

}  // namespace rc
