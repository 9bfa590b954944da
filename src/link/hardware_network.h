#pragma once
// The controller link: schedule upload, live values, discovery and clock of the controller.
//
// One manager lives on the main window as `network_manager` for the whole run; the provisioning
// sequence builds one more per run. Every operation reads the controller address when it starts
// (get_target_ip; an upload gets it with its order); nothing is cached between calls but the address
// the live stream found for a host name. Window-side steps (status ring, log, boxes)
// go through the LinkHost and run on the UI thread; network I/O runs as jobs of the window's runner
// (common/jobs.h) in two groups per manager: uploads and pushes hold only copies and run out under
// the runner, discovery and telemetry use the manager and end with it.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/http_client.h"
#include "common/json.h"
#include "link/controller_address.h"
#include "link/link_host.h"
#include "model/model.h"

namespace rc {

class JobGroup;
class LiveStreamSender;
class OrderedSender;

// What the manager's own discovery asks of the machine; each part can be replaced (tests).
struct DiscoverySeams {
    // The computer's own IPv4 address on its outside route, or nothing.
    std::function<std::optional<std::string>()> own_ip;
    // The first serial port with a USB vendor id of a controller board, or nothing.
    std::function<std::optional<std::string>()> find_board_port;
    // Asks the board's prompt for its station address; the raw reply text. Throws when the port
    // cannot be opened, written or read.
    std::function<std::string(const std::string& port)> query_station_ip;
    // Host-name lookup to an IPv4 address, or nothing (also the live stream's lookup of a name).
    std::function<std::optional<std::string>(const std::string& name)> resolve_host;
    // Probes the addresses for the telemetry answer; the first that answered, or nothing.
    std::function<std::optional<std::string>(const std::vector<std::string>& addresses)> probe_telemetry;
    static DiscoverySeams system();
};

// The station address in a board's "IP_NOW:" reply: "192.168.4.1" when it has joined no network
// (empty or 0.0.0.0); nothing without "IP_NOW:".
std::optional<std::string> station_ip_from_reply(const std::string& reply);

// What an upload takes from the window when the user acts: the controller address (target_address's
// rule, read then) and the body's source: the JSON text to send or, without one, a copy of the
// active mode (none when there is no active mode).
struct UploadOrder {
    std::string address;
    std::optional<std::string> payload;
    std::optional<Mode> mode;
};

// The address rule of the manager's operations: the address field's text without surrounding white
// space (an empty field stays empty); the board's access point (FALLBACK_CONTROLLER_IP,
// "192.168.4.1") when there is no host, no field, or the field cannot be read. Any thread.
std::string target_address(const LinkHost* host);

class HardwareNetworkManager {
public:
    // Every window step goes through `host`; without one (null) each is skipped and the address is
    // the board's access point. The main window's manager is WindowNetworkManager (ui/link).
    explicit HardwareNetworkManager(std::shared_ptr<LinkHost> host);
    virtual ~HardwareNetworkManager();
    HardwareNetworkManager(const HardwareNetworkManager&) = delete;
    HardwareNetworkManager& operator=(const HardwareNetworkManager&) = delete;

    std::atomic<bool> is_scanning{false};
    QString config_path;  // ~/.wifi_config.json
    std::optional<std::string> controller_ip() const;
    void set_controller_ip(std::optional<std::string> ip);
    std::optional<std::string> serial_port() const;
    void set_serial_port(std::optional<std::string> port);

    const std::shared_ptr<LinkHost>& host() const { return host_; }

    // The address of every manager operation: target_address of the manager's host. Any thread.
    std::string get_target_ip() const;

    // UPLOAD: posts the order's JSON text, or without one its mode's upload body, to /api/presets
    // of the order's address as a job. UI thread. False when no body could be built (nothing else
    // happens).
    bool execute_hybrid_upload(const UploadOrder& order);

    // Live channel values to /api/live_control, sent in order by one sender per manager; when the
    // controller falls behind, the newest values replace those still waiting. Any thread; returns
    // at once; reports nothing.
    void send_live_override(const Json& channel_values);
    void send_live_override(const std::vector<int>& channel_values);
    // The current Unix time (whole seconds) to /api/sync_time as a job; reports nothing. Any thread.
    void sync_hardware_time();

    // One live-stream datagram to port 8888 of the field's address ("192.168.4.1" when the field is
    // empty or missing), sent from the calling thread without waiting; failures are silent. A host
    // name is looked up (seams.resolve_host) once while it stays in the field, one lookup at a
    // time, and its datagrams are dropped until it has an address (LiveStreamSender). The
    // simulation tick calls it on the UI thread.
    void _stream_sim_to_hardware(const std::vector<double>& values);
    // The same datagram to get_target_ip's address, through the same sender. Any thread.
    void send_simulation_stream(const std::vector<double>& values);

    // The manager's own discovery (network, then USB, then the mDNS name). Starts one unless one
    // runs, as a job that ends with the manager (or the window's runner); returns the address known
    // before it (not the outcome).
    std::optional<std::string> discover_controller();
    void _on_discovery_success(const std::string& ip);  // UI thread
    void _on_discovery_failed();                        // UI thread
    DiscoverySeams seams = DiscoverySeams::system();

    // Telemetry poll every 4 s while controller_ip is set, as a job whose pause ends on its stop
    // token; ends with the manager (or the window's runner).
    void start_telemetry_loop();
    std::optional<Json> fetch_live_telemetry();
    void _update_ui_telemetry(const Json& reading);  // the window shows no telemetry

    // DELETE: removes the active template on the board (ring "SAVING", outcome in the log). UI thread.
    void delete_active_template();

    // The group of the window's controller requests (uploads, pushes, template and wipe calls):
    // their work holds only copies and weak pointers, so the manager does not wait for them when it
    // goes away (the runner's end stops and waits for them). Start them with
    // start_job(REQUEST_JOB, manager.request_jobs(), ...). Any thread.
    JobGroup& request_jobs() { return *workers_; }
    static const QString REQUEST_JOB;  // "Controller request"

    // Upload and push jobs (request_jobs()'s) still running (tests wait for them). Any thread.
    int running_workers() const;
    // Overrides sent or waiting have all been handled.
    bool overrides_idle() const;

    // ---- Wi-Fi network scan (wifi_scan.cpp); the pop-up is WindowNetworkManager's (ui/link) -----
    // The networks the computer sees, by the listing of platform_system(); blocking (jobs).
    static QStringList scan_wifi_networks();
    static QStringList scan_wifi_linux();
    static QStringList scan_wifi_windows();
    static QStringList scan_wifi_macos();

protected:
    static void run_upload(const std::weak_ptr<LinkHost>& host, const std::string& address, const std::string& payload);

    std::shared_ptr<LinkHost> host_;
    // Tasks handed to the UI thread run only while the manager still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    mutable std::mutex mutex_;
    std::optional<std::string> controller_ip_;
    std::optional<std::string> serial_port_;
    std::unique_ptr<OrderedSender> override_sender_;
    // The live stream's datagrams, with the address of a host name once one is known.
    std::unique_ptr<LiveStreamSender> stream_sender_;
    // Uploads and pushes: jobs of the window's runner holding only copies and weak pointers.
    std::unique_ptr<JobGroup> workers_;
    // Telemetry and discovery use the manager: the manager's end stops them through the group's
    // token and waits for them.
    std::unique_ptr<JobGroup> loops_;
    // The live stream's last address text and what it reads as (UI thread only): the field is read
    // on every 40 ms tick and parsed again only when its text changed.
    bool stream_address_read_ = false;
    std::string stream_address_;
    std::optional<ControllerAddress> stream_target_;
};

// The upload's request: `payload` posted to /api/presets of `address`, 5 s to connect and 5 s for
// the answer; nothing when the address gives no valid URL.
std::optional<HttpRequest> upload_request(const std::string& address, const std::string& payload);

// The address rule of the main window's own controller calls: the field's text without surrounding
// white space, the board's access point (FALLBACK_CONTROLLER_IP, "192.168.4.1") when it is empty
// or there is no field.
std::string window_controller_address(const std::optional<QString>& field_text);

// Runs fn on the UI thread with the host, when the host still exists then.
void with_host_on_ui(const std::weak_ptr<LinkHost>& host, std::function<void(LinkHost&)> fn);

}  // namespace rc
