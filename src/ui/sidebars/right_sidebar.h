#pragma once
// The right control sidebar: AI assistant launcher, fish acclimatisation switch, weather and
// habitat-module switches, live weather sync, the six biotope template buttons and the status
// block of the habitat-care engine. A control either goes up to the main window as one of the
// panel's signals, which the window connects, or is one of the panel's habitat switches; the panel
// keeps three on/off flags of its own.
#include <QFrame>
#include <QMargins>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLayout;
class QPushButton;

namespace rc {

class TankWardenEngine;
class WindowHost;
class WindowNetworkManager;

class RightProControlSidebar : public QFrame {
    Q_OBJECT
public:
    // `engine`: the habitat-care engine the status block shows and the habitat switches change;
    // `link`: the controller link uploads go through. Either may be null (the step is skipped).
    RightProControlSidebar(QWidget* parent, WindowHost& app, TankWardenEngine* engine, WindowNetworkManager* link);

    WindowHost& app;
    bool acclim_active = false;
    bool clouds_active = false;
    bool storm_active = false;

    // AI block.
    QLabel* lbl_ai_header = nullptr;
    QPushButton* btn_open_ai = nullptr;
    // Acclimatisation box.
    QFrame* acclim_frame = nullptr;
    QLabel* lbl_acclim_header = nullptr;
    QLabel* lbl_duration_tag = nullptr;
    QComboBox* acclim_days_cb = nullptr;
    QPushButton* btn_acclim_toggle = nullptr;
    // Weather box with the five switch rows.
    QFrame* weather_frame = nullptr;
    QLabel* lbl_weather_header = nullptr;
    QLabel* lbl_cloud_drift = nullptr;
    QPushButton* btn_clouds_toggle = nullptr;
    QLabel* lbl_thunderstorm = nullptr;
    QPushButton* btn_storm_toggle = nullptr;
    QLabel* lbl_algae_guard = nullptr;
    QPushButton* btn_algae_toggle = nullptr;
    QLabel* lbl_moon_cycle = nullptr;
    QPushButton* btn_moon_toggle = nullptr;
    QLabel* lbl_seasonal_light = nullptr;
    QPushButton* btn_seasonal_toggle = nullptr;
    // Template block.
    QLabel* lbl_quick_templates_header = nullptr;
    QPushButton* btn_weather_sync = nullptr;
    QPushButton* btn_amazonas = nullptr;
    QPushButton* btn_marine = nullptr;
    QPushButton* btn_malawi = nullptr;
    QPushButton* btn_tanganjika = nullptr;
    QPushButton* btn_asia = nullptr;
    QPushButton* btn_scape = nullptr;
    // Status block.
    QLabel* lbl_bio_header = nullptr;
    QFrame* bio_frame = nullptr;
    QLabel* lbl_engine = nullptr;
    QLabel* lbl_moon = nullptr;
    QLabel* lbl_season = nullptr;
    QLabel* lbl_algae = nullptr;
    QLabel* lbl_acclimation = nullptr;

    // The template buttons in panel order with their template ids and tooltip keys.
    struct TemplateButton {
        QPushButton* button;
        std::string template_id;
        std::string tooltip_key;
    };
    std::vector<TemplateButton> template_buttons;

    // The fixed tooltip of the weather sync button.
    static QString weather_sync_tooltip();

    // Repaints the four status lines and the three habitat switches from the engine's modules.
    void update_bio_engine_status();
    void toggle_algae_guard();
    void toggle_moon_cycle();
    void toggle_seasonal_light();

    // Sends the active mode's timeline (a bare array of entries) to the controller found by
    // discovery; the request runs on a worker and the outcome arrives in the log. Returns whether a
    // request was started.
    bool execute_hardware_upload();

    // The grid's row stretch factors (rows 9 to 11 change on the first seasonal-switch press).
    int row_stretch(int row) const;
    // Whether the panel draws its buttons and gaps in their short forms (it is lower than its
    // controls need at their full heights).
    bool compact() const { return compact_; }

signals:
    void ai_assistant_clicked();     // "⚡ Launch AI Assistant"
    void acclimatization_clicked();  // the acclimatisation switch
    void clouds_clicked();           // the cloud-drift switch
    void storm_clicked();            // the thunderstorm switch
    void weather_sync_clicked();     // "🌦️ Live Biotope Weather Sync"
    void template_clicked(const std::string& template_id);           // a template button
    void template_settings_requested(const std::string& template_id);  // its right click

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_pro_ui();
    // The buttons at their full heights or at their short ones, with the gaps that go with them.
    void set_compact(bool on);
    // Shared rule of the moon and seasonal switches.
    void _toggle_enabling_module(const std::string& key);
    // The explanatory tooltips of the two boxes (bound on the first seasonal-switch press).
    void _bind_frame_tooltips();

    TankWardenEngine* engine_ = nullptr;
    WindowNetworkManager* link_ = nullptr;
    QGridLayout* grid_ = nullptr;
    bool frame_tooltips_bound_ = false;

    // What a panel lower than its controls need takes in: a button's height (short form: the
    // height alone, full form: 6 more) and a box's gaps above and below.
    struct ShortButton {
        QPushButton* button;
        int height;
    };
    struct ShortGaps {
        QLayout* box;
        QMargins full, compact;
    };
    std::vector<ShortButton> short_buttons_;
    std::vector<ShortGaps> short_gaps_;
    bool compact_ = false;
    int full_height_ = 0;  // the height the panel needs in its full form
};

}  // namespace rc
