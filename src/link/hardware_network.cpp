/*
 * Runs the manager's traffic with the controller: preset upload and deletion, live values, time
 * sync, discovery and telemetry. Request jobs go to workers_ and carry copies plus a weak host,
 * while the discovery and telemetry jobs go to loops_ and use the manager itself. Discovery tries
 * the network, then USB, then the mDNS name; a hit stores controller_ip_, which the telemetry loop
 * waits for. Most requests take their address from the host's address field when they are issued,
 * and the upload takes it from its order.
 */
#include "link/hardware_network.h"
#include "link/wifi_credentials.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QSerialPort>

#include <chrono>
#include <thread>

#include "common/console.h"
#include "common/http_client.h"
#include "common/jobs.h"
#include "common/numbers.h"
#include "common/platform.h"
#include "common/threading.h"
#include "link/controller_address.h"
#include "link/controller_http.h"
#include "link/discovery.h"
#include "link/ordered_sender.h"
#include "link/udp_sender.h"
#include "link/wire_formats.h"

namespace rc {

namespace {

// Shared name of the two jobs that run in loops_, the discovery scan and the telemetry loop.
const QString LOOP_JOB = QStringLiteral("Controller discovery and telemetry");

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
    // Only flags that hold a value are written, so a key absent from the dump means unset, not
    // false.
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


// The weak pointer is locked when the closure runs on the UI thread, which keeps the host alive
// for the length of the call; if it is gone, fn is dropped. fn runs later, so it must own its data
// and not refer to locals of the worker.
void with_host_on_ui(const std::weak_ptr<LinkHost>& host, std::function<void(LinkHost&)> fn) {
    post_to_ui([host, fn = std::move(fn)] {
        if (const auto h = host.lock()) fn(*h);
    });
}

std::optional<HttpRequest> upload_request(const std::string& address, const std::string& payload) {
    return controller_request("POST", address, "/api/presets", payload, 5.0);
}

// A missing field and a blank one both give the fallback address. target_address below differs:
// there a blank field gives empty text.
std::string window_controller_address(const std::optional<QString>& field_text) {
    if (!field_text) return fallback_controller_ip();
    const QString t = field_text->trimmed();
    return t.isEmpty() ? fallback_controller_ip() : t.toStdString();
}

// The two job groups end differently on purpose. Request jobs may be detached because they do not
// touch the manager; loop jobs capture it and must be joined. A new job that captures this belongs
// in loops_.
HardwareNetworkManager::HardwareNetworkManager(std::shared_ptr<LinkHost> host)
    : config_path(default_wifi_config_path()),
      host_(std::move(host)),
      override_sender_(std::make_unique<OrderedSender>()),
      stream_sender_(std::make_unique<LiveStreamSender>()),
      workers_(std::make_unique<JobGroup>(JobGroup::AtEnd::Detach)),
      loops_(std::make_unique<JobGroup>(JobGroup::AtEnd::Join)) {}

// The loops go first because their jobs read members such as host_, seams and the mutex, which
// must still exist while they run.
HardwareNetworkManager::~HardwareNetworkManager() {
    loops_.reset();  // stops the loops through the group's token and waits for them
    workers_.reset();
    override_sender_.reset();
}

const QString HardwareNetworkManager::REQUEST_JOB = QStringLiteral("Controller request");

std::optional<std::string> HardwareNetworkManager::controller_ip() const {
    // The discovery job writes this value on its own thread while others read it, so it is copied
    // out under the lock.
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

// Without a host or a field, or when reading the field throws, the fallback address is used. A
// blank field gives an empty string, which parse_controller_address refuses, so callers that check
// the URL first then send nothing.
std::string target_address(const LinkHost* host) {
    try {
        const std::optional<QString> text = host ? host->address_field_text() : std::nullopt;
        if (!text) return fallback_controller_ip();
        return text->trimmed().toStdString();
    } catch (...) {
        return fallback_controller_ip();
    }
}

std::string HardwareNetworkManager::get_target_ip() const { return target_address(host_.get()); }

// Counts the request jobs only; a running scan or telemetry loop does not show here.
int HardwareNetworkManager::running_workers() const { return workers_->running(); }
bool HardwareNetworkManager::overrides_idle() const { return override_sender_->idle(); }

// ---- Upload -----------------------------------------------------------------------------------

bool HardwareNetworkManager::execute_hybrid_upload(const UploadOrder& order) {
    // True means the upload job was started, not that the controller took the profile; that result
    // comes later through the host. False is returned when no payload was given and building one
    // failed.
    const std::string& address = order.address;
    std::string payload;
    // A payload in the order is sent unchanged, and the mode is not looked at.
    if (order.payload) {
        payload = *order.payload;
    } else {
        console_line("🔥 Kein Payload übergeben - baue Profil aus RAM");
        try {
            if (!order.mode) throw std::runtime_error("Kein aktiver Modus vorhanden");
            const Mode& mode = *order.mode;
            print_mode_dump(mode);
            payload = compact_json(preset_payload(mode), false);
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
    // Copies and a weak host are captured, so the job neither depends on the manager's lifetime
    // nor keeps the window alive.
    start_job(REQUEST_JOB, *workers_, [host = std::weak_ptr<LinkHost>(host_), address, payload](const StopToken&, const JobProgress&) {
        run_upload(host, address, payload);
    });
    return true;
}

// Runs on a worker. Each outcome becomes a log line or a dialog on the UI thread, and the READY
// status at the end follows both success and failure.
void HardwareNetworkManager::run_upload(const std::weak_ptr<LinkHost>& host, const std::string& address,
                                        const std::string& payload) {
    try {
        console_line("UPLOAD URL: " + controller_url_text(address, "/api/presets").value_or("http://" + address + "/api/presets"));
        console_line("PAYLOAD TYPE: text");
        // Counts Unicode characters, not bytes: one "ü" counts 1 here although it takes two bytes
        // in the payload, so this number can be below the byte count printed when the payload was
        // built.
        console_line("PAYLOAD SIZE: " + (payload.empty() ? std::string("NONE") : std::to_string(QString::fromStdString(payload).toUcs4().size())));
        const std::optional<HttpRequest> request = upload_request(address, payload);
        if (!request) throw std::runtime_error("no valid URL");
        const HttpResponse res = controller_exchange(*request);
        // Thrown so that an unreachable controller and an unusable address share the single log
        // line in the catch block.
        if (res.status == 0) throw std::runtime_error(res.error);
        if (res.status == 200) {
            with_host_on_ui(host, [](LinkHost& h) {
                h.log(QStringLiteral("✓ JSON Profile safely synchronized with VuvoDIV flash storage."), QStringLiteral("ok"));
            });
        } else {
            const UploadOutcome outcome = read_upload_answer(res.status, res.body);
            // The outcome is copied into the closure, since run_upload may have returned before
            // the dialog opens.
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
    // Placed after the try block so that it also runs after an exception; otherwise the UPLOADING
    // status set by execute_hybrid_upload would stay.
    with_host_on_ui(host, [](LinkHost& h) { h.update_status(QStringLiteral("READY"), false); });
}

// ---- Live values ------------------------------------------------------------------------------

void HardwareNetworkManager::send_live_override(const std::vector<int>& channel_values) {
    send_live_override(Json(channel_values));
}

void HardwareNetworkManager::send_live_override(const Json& channel_values) {
    try {
        const std::string address = get_target_ip();
        // Checked before anything is queued, so an unusable address costs no job and gives no
        // message.
        if (!controller_url_text(address, "/api/live_control")) return;
        const std::string body = compact_json(live_control_payload(channel_values), false);
        // The reply is ignored, so a value that does not arrive leaves no trace in the log.
        // Address and body are copied, because the job runs after this call has returned.
        override_sender_->submit([address, body] { controller_http("POST", address, "/api/live_control", body, 0.8); });
    } catch (...) {
    }
}

// Posts the time once and ignores the reply. Unlike run_clock_sync it neither logs the result nor
// searches for the controller when nobody answers.
void HardwareNetworkManager::sync_hardware_time() {
    try {
        const std::string address = get_target_ip();
        if (!controller_url_text(address, "/api/sync_time")) return;
        // Whole seconds since the Unix epoch, taken when the call is made and not when the job
        // gets to run.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        const std::string body = compact_json(time_stamp_payload(now), false);
        start_job(REQUEST_JOB, *workers_, [address, body](const StopToken&, const JobProgress&) {
            controller_http("POST", address, "/api/sync_time", body, 2.0);
        });
    } catch (...) {
    }
}

// Sends one packet of live values to the host in the address field, and drops it silently when the
// address or the values give nothing to send. The cached target has no lock, so calls must not
// overlap.
void HardwareNetworkManager::_stream_sim_to_hardware(const std::vector<double>& values) {
    console_line("📤 STREAM FUNCTION CALLED");
    console_line("📤 VALUES: " + values_text(values));
    try {
        const std::string address =
            window_controller_address(host_ ? host_->address_field_text() : std::nullopt);
        // Parses the address again only when its text has changed. A refused address is cached
        // too, as an empty target, and the extra flag makes sure the first call always parses.
        if (!stream_address_read_ || address != stream_address_) {
            stream_target_ = parse_controller_address(QString::fromStdString(address));
            stream_address_ = address;
            stream_address_read_ = true;
        }
        const std::optional<ControllerAddress>& target = stream_target_;
        if (!target) return;
        const std::optional<std::string> packet = live_stream_packet(values);
        if (!packet) return;
        // Just the host part of the address is used: a port typed as ":8080" applies to HTTP,
        // while the stream goes to LIVE_STREAM_PORT.
        stream_sender_->send(target->host.toStdString(), LIVE_STREAM_PORT, *packet, seams.resolve_host);
    } catch (...) {
    }
}

// Does the same without the cache, and takes get_target_ip, so a blank field sends nothing here
// instead of using the fallback address.
void HardwareNetworkManager::send_simulation_stream(const std::vector<double>& values) {
    try {
        const std::optional<ControllerAddress> target = parse_controller_address(QString::fromStdString(get_target_ip()));
        if (!target) return;
        if (const auto packet = live_stream_packet(values))
            stream_sender_->send(target->host.toStdString(), LIVE_STREAM_PORT, *packet, seams.resolve_host);
    } catch (...) {
    }
}

// ---- The manager's own discovery ----------------------------------------------------------------

DiscoverySeams DiscoverySeams::system() {
    // Supplies the real network, serial and name lookups as replaceable functions, so
    // discover_controller holds only the order of the channels and the handling of results.
    DiscoverySeams s;
    s.own_ip = [] { return own_ipv4_address(); };
    s.find_board_port = []() -> std::optional<std::string> {
        // The vendor id alone decides: the first port in list order with one of these ids is
        // taken, and ports that report none are passed over.
        for (const SerialPortEntry& port : list_serial_ports()) {
            if (!port.vid) continue;
            if (*port.vid == 0x303A || *port.vid == 0x10C4 || *port.vid == 0x1A86) return port.device.toStdString();
        }
        return std::nullopt;
    };
    // Blocks for up to about 1.1 s once the port is open: 500 ms for writing, a pause of 120 ms
    // and 500 ms for reading. Errors are thrown, and discover_controller catches them.
    s.query_station_ip = [](const std::string& port_name) {
        QSerialPort port(QString::fromStdString(port_name));
        port.setBaudRate(115200);
        if (!port.open(QIODevice::ReadWrite)) throw std::runtime_error(port.errorString().toStdString());
        const QByteArray query =
            "\r\nimport network; print('IP_NOW:', network.WLAN(network.STA_IF).ifconfig()[0])\r\n";
        if (port.write(query) != query.size() || !port.waitForBytesWritten(500))
            throw std::runtime_error(port.errorString().toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        QByteArray reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // Stops at 256 bytes or at the deadline, not at a line end, so a short reply uses the full
        // 500 ms. The 50 ms waits let the deadline be checked in between.
        while (reply.size() < 256 && std::chrono::steady_clock::now() < deadline) {
            if (port.bytesAvailable() == 0 && !port.waitForReadyRead(50)) continue;
            reply += port.read(256 - reply.size());
        }
        // A time-out is expected here, because waitForReadyRead sets that error whenever a wait
        // passes without data.
        if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError)
            throw std::runtime_error(port.errorString().toStdString());
        return reply.toStdString();
    };
    s.resolve_host = [](const std::string& name) -> std::optional<std::string> {
        // Blocks until the lookup ends. IPv6 results are skipped, as parse_controller_address
        // accepts no IPv6 text.
        const QHostInfo info = QHostInfo::fromName(QString::fromStdString(name));
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString().toStdString();
        return std::nullopt;
    };
    s.probe_telemetry = [](const std::vector<std::string>& addresses) { return sweep_for_telemetry_http(addresses); };
    return s;
}

std::optional<std::string> station_ip_from_reply(const std::string& reply) {
    QString text = QString::fromUtf8(reply.data(), static_cast<qsizetype>(reply.size()));
    text.remove(QChar(0xFFFD));
    const QString marker = QStringLiteral("IP_NOW:");
    const qsizetype at = text.indexOf(marker);
    // Without the marker the board gave no usable reply, and discovery goes on to the next
    // channel.
    if (at < 0) return std::nullopt;
    QString rest = text.mid(at + marker.size());
    const qsizetype next = rest.indexOf(marker);
    const qsizetype cr = rest.indexOf(QLatin1Char('\r'));
    qsizetype end = rest.size();
    if (next >= 0) end = std::min(end, next);
    if (cr >= 0) end = std::min(end, cr);
    const QString ip = rest.left(end).trimmed();
    if (ip.isEmpty() || ip == QLatin1String("0.0.0.0")) return std::string(BOARD_AP_ADDRESS);
    return ip.toStdString();
}

std::optional<std::string> HardwareNetworkManager::discover_controller() {
    // The address known before the scan is what the caller gets back at once; the result of the
    // scan arrives later through the _on_discovery methods.
    const std::optional<std::string> known = controller_ip();
    bool expected = false;
    // Lets one scan run at a time: the exchange succeeds just for the call that changes the flag
    // from false to true, and other calls return the known address without starting a job.
    if (!is_scanning.compare_exchange_strong(expected, true)) return known;
    // The job works on its own copy, so replacing seams during a scan does not affect it.
    const DiscoverySeams s = seams;
    // Lets the closures handed to progress notice that the manager is gone before they use this.
    const std::weak_ptr<void> host = alive_;
    // This job uses the manager itself: it runs with the loops, which the manager stops and waits
    // for. A stop between the channels ends it without a result.
    start_job(LOOP_JOB, *loops_, [this, s, host](const StopToken& stop, const JobProgress& progress) {
        std::optional<std::string> resolved;
        // Network channel: every host of the own /24 network, the own address included.
        try {
            const std::optional<std::string> own = s.own_ip ? s.own_ip() : std::nullopt;
            const std::optional<std::string> prefix = own ? subnet_prefix(*own) : std::nullopt;
            // A loopback address says nothing about the local network, so the sweep is left out
            // and the USB channel comes next.
            if (own && *own != "127.0.0.1" && prefix) {
                std::vector<std::string> addresses;
                // Covers .1 to .254, which is two addresses more than sweep_addresses gives when
                // its skip lies in the range.
                for (int h = 1; h <= 254; ++h) addresses.push_back(*prefix + std::to_string(h));
                resolved = s.probe_telemetry(addresses);
            }
        } catch (...) {
        }
        if (stop.stop_requested()) {
            // Every way out of the job has to clear this flag, or later calls of
            // discover_controller would never scan again.
            is_scanning.store(false);
            return;
        }
        // USB channel.
        if (!resolved && s.find_board_port) {
            if (const std::optional<std::string> port = s.find_board_port()) {
                // Stored before the query, so the port stays known even when the board does not
                // reply.
                set_serial_port(*port);
                try {
                    resolved = station_ip_from_reply(s.query_station_ip(*port));
                } catch (const std::exception& e) {
                    console_line(std::string("ℹ️ REPL-WLAN-Abfrage abgefangen (") + e.what() + "). Kein USB-Ergebnis.");
                }
            }
        }
        if (stop.stop_requested()) {
            is_scanning.store(false);
            return;
        }
        // mDNS name.
        if (!resolved && s.resolve_host) resolved = s.resolve_host(controller_mdns_name());
        if (resolved) {
            // Set before the flag is cleared, so a call that can start the next scan already reads
            // the new address.
            set_controller_ip(*resolved);
            is_scanning.store(false);
            const std::string ip = *resolved;
            progress([this, host, ip] {
                // Tested when the closure runs, because the manager may have been destroyed since
                // it was handed over.
                if (host.lock()) _on_discovery_success(ip);
            });
        } else {
            is_scanning.store(false);
            progress([this, host] {
                if (host.lock()) _on_discovery_failed();
            });
        }
    });
    return known;
}

void HardwareNetworkManager::_on_discovery_success(const std::string& ip) {
    if (host_) host_->log(QStringLiteral("📡 Wi-Fi Radar: VuvoDIV Mini discovered at ") + QString::fromStdString(ip), QStringLiteral("ok"));
    with_host_on_ui(host_, [ip](LinkHost& h) {
        if (!h.address_field_text()) return;  // a window without an address field: nothing to write
        try {
            h.write_address_field(QString::fromStdString(ip).trimmed(), true);
            console_line("📝 [THREAD-SUCCESS] Sidebar-IP-Feld unfehlbar mit " + ip + " zementiert!");
        } catch (const std::exception& e) {
            console_line(std::string("⚠️ [GUI-ERR] Sidebar-Schreibfehler: ") + e.what());
        }
    });
    sync_hardware_time();
    start_telemetry_loop();
}

void HardwareNetworkManager::_on_discovery_failed() {
    if (host_) host_->log(QStringLiteral("📡 Wi-Fi Radar: Controller not found. Using default IP fields."), QStringLiteral("warn"));
}

// ---- Telemetry ----------------------------------------------------------------------------------

void HardwareNetworkManager::start_telemetry_loop() {
    // Captures the manager, so it runs in loops_, where the destructor stops it and waits.
    start_job(LOOP_JOB, *loops_, [this](const StopToken& stop, const JobProgress& progress) {
        while (!stop.stop_requested()) {
            const std::optional<std::string> ip = controller_ip();
            // Nothing is requested until discovery or set_controller_ip has given an address. It
            // serves only as a gate: the request goes to get_target_ip, the address in the field.
            if (ip && !ip->empty()) {
                if (const std::optional<Json> reading = fetch_live_telemetry(); reading && truthy(*reading)) {
                    const std::weak_ptr<void> host = alive_;
                    progress([this, host, r = *reading] {
                        if (host.lock()) _update_ui_telemetry(r);
                    });
                }
            }
            // Waits on the stop token instead of sleeping, so ending the manager does not take up
            // to 4 s.
            if (stop.wait_for(4.0)) return;
        }
    });
}

// Blocks for up to 2 s. A missing answer, a status other than 200 and a body that is not JSON all
// give nothing, so one failed reading just skips a round.
std::optional<Json> HardwareNetworkManager::fetch_live_telemetry() {
    const HttpResponse res = controller_http("GET", get_target_ip(), "/api/telemetry", std::string(), 2.0);
    if (res.status != 200) return std::nullopt;
    Json reading = parse_json_or_discarded(res.body);
    if (reading.is_discarded()) return std::nullopt;
    return reading;
}

void HardwareNetworkManager::_update_ui_telemetry(const Json&) {}

// ---- Template deletion ----------------------------------------------------------------------------

void HardwareNetworkManager::delete_active_template() {
    // Read before the job starts, so the deletion goes to the controller shown at the time of the
    // request, even if the field changes afterwards.
    const std::string address = get_target_ip();
    if (host_) {
        host_->update_status(QStringLiteral("SAVING"), true);
        host_->log(QStringLiteral("⚡ Requesting hardware-level JSON profile wipe..."), QStringLiteral("info"));
    }
    console_line("🚀 DELETE THREAD START");
    const std::weak_ptr<LinkHost> host = host_;
    start_job(REQUEST_JOB, *workers_, [address, host](const StopToken&, const JobProgress&) {
        console_line("🗑️ RUN DELETE START: " + address);
        QString line;
        // Failure is the default level; only a 200 answer changes it to ok.
        QString level = QStringLiteral("err");
        const HttpResponse res = controller_http("DELETE", address, "/api/delete_active_template", std::string(), 4.0);
        if (res.status == 200) {
            line = QStringLiteral("✓ Success: Active JSON schedules purged from controller flash.");
            level = QStringLiteral("ok");
        } else if (res.status != 0) {
            line = QStringLiteral("❌ Delete request denied by controller firmware.");
        } else {
            console_line("❌ DELETE EXCEPTION: " + res.error);
            line = QStringLiteral("❌ Wipe failed: ") + QString::fromStdString(res.error);
        }
        // Log line and status share one closure, so READY appears right after the result and
        // neither comes without the other.
        with_host_on_ui(host, [line, level](LinkHost& h) {
            h.log(line, level);
            h.update_status(QStringLiteral("READY"), false);
        });
    });
}

}  // namespace rc
