/*
 * Lets the user set sunrise, sunset, five channel peaks and two switches, and writes them into one
 * mode as a single slot edit. Nothing flows back to the mode until save_modified_preset_matrix
 * reads the widgets, so closing the window any other way leaves the mode as it was. The sliders
 * hold grid positions, not minutes or percent: make_slider stores the real range as properties,
 * and value_of and set_value convert between the two. The value labels get their text only through
 * valueChanged, so the connections must be made before the starting values are set.
 */
#include "ui/effects/template_configurator_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "effects/template_configurator.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// Each slider carries its range and grid; its own positions are the grid steps.
const char* const FROM = "grid_from";
const char* const TO = "grid_to";

QSlider* make_slider(QWidget* parent, const SliderSpec& spec, const QString& color) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    // value_of and set_value divide by the maximum, so a spec needs at least one step. Its two
    // ends must also differ, since set_value divides by their distance.
    s->setRange(0, spec.steps);
    s->setProperty(FROM, spec.from);
    s->setProperty(TO, spec.to);
    s->setFixedWidth(200);
    s->setStyleSheet(theme::slider_sheet(color));
    return s;
}

// The fixed width keeps a value label in its place when its text grows, for instance from 5% to
// 100%.
QLabel* make_label(QWidget* parent, const QString& text, const QString& color, int size, bool bold, int width) {
    QLabel* l = themed_label(parent, text, color, size, bold);
    l->setFixedWidth(width);
    return l;
}

}  // namespace

// The target must not be null: the heading, the peaks and the switches are read from it here. The
// body uses target_ because the parameter has already been moved from.
TemplateConfiguratorWindow::TemplateConfiguratorWindow(WindowHost& app, ModePtr target, std::string template_type)
    : QDialog(&app.host_widget()), app_(app), target_(std::move(target)), template_type_(std::move(template_type)) {
    // The window deletes itself after closing, so it must be created with new and not be used
    // through a plain pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("⚙️ Interactive Template Configurator"));
    setFixedSize(540, 600);
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QDialog")));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(25, 15, 25, 15);
    root->setSpacing(0);
    QLabel* header = themed_label(this, QStringLiteral("DYNAMIC PARAMETER MATRIX: ") + QString::fromStdString(target_->name),
                                  theme::WARNING, 12, true);
    root->addWidget(header);
    root->addSpacing(2);
    root->addWidget(themed_label(this, QStringLiteral("Adjust photoperiod timestamps and maximum channel intensities below:"),
                                 theme::TEXT_MUTED, 10, false));
    root->addSpacing(12);

    auto* panel = new QFrame(this);
    style_frame(panel, theme::DEEP, 6);
    auto* pbox = new QVBoxLayout(panel);
    pbox->setContentsMargins(15, 10, 15, 10);
    pbox->setSpacing(4);

    auto* times = new QGridLayout();
    times->setHorizontalSpacing(10);
    times->setVerticalSpacing(6);
    // Each row holds the addresses of a slider and a label member, so the loop below fills the
    // public fields while it builds the grid.
    const struct {
        QSlider** slider;
        QLabel** label;
        const char* caption;
        SliderSpec spec;
        theme::Colour color;
    } time_rows[] = {
        {&sl_start, &lbl_start, "🌅 Sunrise Start:", SUNRISE_SLIDER, theme::AQUA},
        {&sl_end, &lbl_end, "🌌 Sunset End:", SUNSET_SLIDER, theme::DANGER},
    };
    int row = 0;
    for (const auto& t : time_rows) {
        times->addWidget(make_label(panel, QString::fromUtf8(t.caption), QString(t.color), 11, false, 120), row, 0);
        *t.slider = make_slider(panel, t.spec, QString(t.color));
        times->addWidget(*t.slider, row, 1);
        *t.label = make_label(panel, QString(), QString(t.color), 11, true, 55);
        times->addWidget(*t.label, row, 2);
        // Copied out of the row because the connected function runs long after time_rows has gone
        // out of scope.
        QSlider* s = *t.slider;
        QLabel* l = *t.label;
        connect(s, &QSlider::valueChanged, this, [this, s, l]() { set_label_text(l, QString::fromStdString(hh_mm(value_of(s)))); });
        ++row;
    }
    pbox->addLayout(times);

    auto* sep = new QFrame(panel);
    sep->setFixedHeight(1);
    style_frame(sep, theme::BORDER_GREY);
    pbox->addSpacing(10);
    pbox->addWidget(sep);
    pbox->addSpacing(10);

    static const char* const captions[] = {"K1 (ColdWhite)", "K2 (WarmWhite)", "K3 (Red)", "K4 (Green)", "K5 (Blue)"};
    const ProjectPtr project = app_.current_project();
    for (std::size_t ch = 0; ch < 5; ++ch) {
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        line->addWidget(make_label(panel, QString::fromLatin1(captions[ch]), theme::TEXT, 11, false, 120));
        // Without a project, or with fewer colours than channels, the slider takes the INFO
        // colour. With three saved colours, channels 0 to 2 use their own and 3 and 4 the
        // fallback.
        const QString color = project && ch < project->ch_colors.size() ? QString::fromStdString(project->ch_colors[ch])
                                                                         : QString(theme::INFO);
        QSlider* s = make_slider(panel, PEAK_SLIDER, color);
        channel_sliders[ch] = s;
        line->addWidget(s);
        QLabel* l = make_label(panel, QString(), theme::WHITE, 11, true, 55);
        channel_labels[ch] = l;
        line->addWidget(l);
        // The fixed parts of the row need 120 + 10 + 200 + 10 + 55 = 395 px; the stretch takes the
        // spare width, so they stay together at the left.
        line->addStretch(1);
        connect(s, &QSlider::valueChanged, this, [this, s, l]() { set_label_text(l, QString::number(value_of(s)) + QLatin1Char('%')); });
        pbox->addLayout(line);
    }
    pbox->addStretch(1);
    root->addWidget(panel, 1);
    root->addSpacing(5);

    auto* switches = new QHBoxLayout();
    switches->setContentsMargins(15, 0, 15, 0);
    const QString box_style = theme::check_box_sheet();
    var_fade = new QCheckBox(QStringLiteral("🌓 Smooth Fading (5s)"), this);
    var_weather = new QCheckBox(QStringLiteral("🛰️ Real-Time Weather Sync"), this);
    for (QCheckBox* b : {var_fade, var_weather}) {
        b->setStyleSheet(box_style);
        set_consolas(b, 10, false);
    }
    switches->addWidget(var_fade);
    switches->addSpacing(35);
    switches->addWidget(var_weather);
    switches->addStretch(1);
    root->addLayout(switches);
    root->addSpacing(10);

    btn_save = new QPushButton(QStringLiteral("💾 Apply Parameter Matrix"), this);
    set_button_look(btn_save, theme::accent_look());
    set_consolas(btn_save, 11, true);
    btn_save->setFixedHeight(32);
    connect(btn_save, &QPushButton::clicked, this, guarded([this]() { save_modified_preset_matrix(); }, "Configurator save"));
    root->addWidget(btn_save);

    // Starting values: the times always at 06:30 and 21:30; peaks and switches from the mode.
    set_value(sl_start, SUNRISE_START);
    set_value(sl_end, SUNSET_START);
    const std::array<int, 5> peaks = starting_peaks(*target_);
    for (std::size_t ch = 0; ch < 5; ++ch) set_value(channel_sliders[ch], peaks[ch]);
    // Either of two fields turns a switch on, and an unset field counts as off: with fade unset
    // and smooth_fading true the box starts checked.
    var_fade->setChecked(target_->fade.value_or(false) || target_->smooth_fading.value_or(false));
    var_weather->setChecked(target_->weather_sync.value_or(false) || target_->has_weather.value_or(false));
}

// Works only for sliders from make_slider. On another one both properties read as 0, and so does
// the result.
int TemplateConfiguratorWindow::value_of(const QSlider* slider) const {
    const int from = slider->property(FROM).toInt();
    const int to = slider->property(TO).toInt();
    // Computed in double and rounded once. Over a range of 0 to 100 in 3 steps, position 1 is
    // 33.33 and gives 33, and position 2 is 66.67 and gives 67.
    return from + static_cast<int>(std::lround(static_cast<double>(slider->value()) * (to - from) / slider->maximum()));
}

void TemplateConfiguratorWindow::set_value(QSlider* slider, double value) {
    const int from = slider->property(FROM).toInt();
    const int to = slider->property(TO).toInt();
    const int snapped = snap_to_grid(value, from, to, slider->maximum());
    // The inverse of value_of. It has to round because grid values can be rounded themselves: 33
    // in that range gives 33 * 3 / 100 = 0.99, which must become position 1 and not 0.
    const int index = static_cast<int>(std::lround(static_cast<double>(snapped - from) * slider->maximum() / (to - from)));
    // Emit the change also when the position stays (the label must show it once).
    if (slider->value() == index) emit slider->valueChanged(index);
    else slider->setValue(index);
}

void TemplateConfiguratorWindow::save_modified_preset_matrix() {
    const int sunrise = value_of(sl_start);
    const int sunset = value_of(sl_end);
    std::array<int, 5> peaks{};
    for (std::size_t ch = 0; ch < 5; ++ch) peaks[ch] = value_of(channel_sliders[ch]);
    // The switches are found by their captions.
    bool fade = false, weather = false;
    // "Smooth Fading (5s)" is matched by "fading" and "Real-Time Weather Sync" by "weather". A box
    // that matches neither test leaves its flag false, so a reworded caption must keep one of
    // these words.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QString caption = box->text().toLower();
        if (caption.contains(QLatin1String("fade")) || caption.contains(QLatin1String("fading"))) fade = box->isChecked();
        else if (caption.contains(QLatin1String("weather")) || caption.contains(QLatin1String("sync"))) weather = box->isChecked();
    }

    const ModePtr editor_mode = app_.editor_mode();
    // The edit is opened before save_configuration changes the mode and committed after it, so the
    // whole change lies inside one slot edit.
    app_.begin_slot_edit(target_, QStringLiteral("Template settings applied to '") + QString::fromStdString(target_->name) +
                                      QLatin1Char('\''));
    save_configuration(*target_, configured_steps(sunrise, sunset, peaks, fade, template_type_), fade, weather,
                       app_.current_project().get(), editor_mode.get());
    app_.commit_slot_edit();
    // Sent after the commit, because receivers are promised a finished edit.
    emit settings_applied(target_, fade, weather);
    app_.log_message(QStringLiteral("[SUCCESS] 💾 Preset updated! Photoperiod: ") + QString::fromStdString(hh_mm(sunrise)) +
                         QStringLiteral(" to ") + QString::fromStdString(hh_mm(sunset)),
                     QStringLiteral("ok"));
    // Comes last because closing also schedules the deletion of this window.
    close();
}

}  // namespace rc
