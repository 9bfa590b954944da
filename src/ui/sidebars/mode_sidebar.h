#pragma once
// The left mode sidebar: device block, effect status indicators, controller address field, setup
// button, slot list with its four slot actions, step list and log view. What its buttons ask of the
// main window goes up as its signals, which the window connects.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "model/model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QWidget;

namespace rc {

class ModernStepList;
class WindowHost;

class ModernModeSidebar : public QFrame {
    Q_OBJECT
public:
    ModernModeSidebar(QWidget* parent, WindowHost& app);

    WindowHost& app;
    std::vector<QPushButton*> mode_buttons;
    bool wifi_view_open = false;

    // Device block.
    QLabel* lbl_gerat_header = nullptr;
    QLabel* lbl_dev = nullptr;
    QPushButton* btn_toggle_wifi_view = nullptr;
    QLabel* gui_network_title = nullptr;
    QLabel* gui_network_ssid = nullptr;
    // Status block.
    QFrame* f_status_indicators = nullptr;
    QLabel* lbl_status_weather = nullptr;
    QLabel* lbl_status_fade = nullptr;
    // Address block.
    QLabel* ip_lbl_title = nullptr;
    QFrame* ip_container = nullptr;
    QLineEdit* ip_entry = nullptr;
    QPushButton* btn_hw_setup = nullptr;
    // Wi-Fi credential frame (built, not placed).
    QFrame* wifi_config_frame = nullptr;
    QLineEdit* wifi_ssid_entry = nullptr;
    QLineEdit* wifi_pass_entry = nullptr;
    QPushButton* btn_provision = nullptr;
    // Slot block.
    QLabel* lbl_modi_header = nullptr;
    QFrame* list_container = nullptr;
    QScrollArea* slot_scroll = nullptr;  // in list_container: holds the slot buttons
    QPushButton* btn_slot_new = nullptr;
    QPushButton* btn_slot_name = nullptr;
    QPushButton* btn_slot_delete = nullptr;
    QPushButton* btn_slot_copy = nullptr;
    // Step block.
    QLabel* lbl_steps_header = nullptr;
    QFrame* steps_box_fix = nullptr;
    QLabel* lbl_zeit_title = nullptr;
    // Log block.
    QLabel* lbl_status_log = nullptr;
    QTextEdit* log_box = nullptr;

    // Throws away the slot buttons and builds one per mode of the project, the active slot
    // highlighted; then relabels the four slot actions now, after 150 ms and after 800 ms.
    void rebuild_profile_list(const ProjectPtr& project);
    // Restores the texts and text colours of the four slot actions.
    void _execute_brute_force_lock();
    // Scrolls the slot list to show the active slot's button whole.
    void show_active_slot();
    // The slot button's hover text for a mode in the current language.
    QString slot_hover_text(const Mode& mode) const;

    // Places a step list in the step block's cell (row 9), replacing the one there.
    void place_step_list(ModernStepList* list);
    // The step list placed last (the sidebar builds the first one).
    ModernStepList* step_list = nullptr;

    // Wi-Fi credential frame operations, supplied by the controller link when it exists.
    void toggle_wifi_fields_view();
    void provision_wifi_to_hardware();

signals:
    void wifi_config_clicked();    // "⚙ WiFi Config"
    void setup_clicked();          // the setup button under the address field
    void setup_button_due();       // 50 ms after the sidebar is built: the setup button gets its label
    void add_mode_clicked();       // "📄 NEW PRESET"
    void rename_mode_clicked();    // "✏️ RENAME"
    void delete_mode_clicked();    // "❌ DELETE"
    void copy_mode_clicked();      // "■ COPY"
    // A slot button: slot `index` of `modes` (the project's slots when the list was built).
    void slot_clicked(const std::vector<ModePtr>& modes, int index);
    // A slot button's right or middle click: the template settings of its mode under `template_key`.
    void slot_settings_requested(const std::string& template_key, const ModePtr& mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_ui();
    QPointer<QPushButton> active_slot_button_;  // kept in view while the slot buttons scroll
};

}  // namespace rc
