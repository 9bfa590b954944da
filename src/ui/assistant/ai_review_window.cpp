/*
 * Shows a calculated light plan as a table and, once the user agrees, saves it as a preset file
 * and adds it to the open project as a new slot. The constructor cuts the points to the slot's
 * limit once, so the table, the file and the slot all work from the same list. Committing keeps a
 * fixed order: build the slot, write the files, add the slot, close. A failure before the slot is
 * added leaves the project as it was; a failure while adding it still closes the window.
 */
#include "ui/assistant/ai_review_window.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "common/app_paths.h"
#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "assistant/ai_schedule.h"
#include "common/files.h"
#include "ui/theme/cyber_messagebox.h"

namespace rc {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* bar_button(QWidget* parent, const QString& text, const ButtonLook& look) {
    auto* b = new QPushButton(text, parent);
    set_button_look(b, look);
    set_consolas(b, 11, true);
    b->setFixedHeight(32);
    return b;
}

}  // namespace

AiReviewWindow::AiReviewWindow(WindowHost& app, const QString& prompt, Json points)
    : QDialog(&app.host_widget()), app_(app), prompt_(prompt), points_(std::move(points)) {
    // A plan of more points than a slot takes (a service may send tens of thousands) keeps the
    // first ones: they are the rows shown and the steps imported.
    std::size_t left_out = 0;
    // Only an array can be cut by position, so another kind of value is left as it came. The
    // surplus is counted before the cut, because the note under the table needs it: ten points
    // over the limit give "10 more points".
    if (points_.is_array() && points_.size() > static_cast<std::size_t>(MAX_STEPS)) {
        left_out = points_.size() - MAX_STEPS;
        points_.erase(points_.begin() + MAX_STEPS, points_.end());
    }
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("🤖 AI Schedule Control"));
    setFixedSize(540, 560);
    setObjectName(QStringLiteral("ai_review"));
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QDialog#ai_review")));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addSpacing(15);
    auto* your_text = themed_label(this, QStringLiteral("YOUR TEXT:"), theme::TEXT_MUTED, 10, true);
    your_text->setContentsMargins(20, 0, 20, 0);
    col->addWidget(your_text);

    prompt_box = new QPlainTextEdit(this);
    prompt_box->setFixedHeight(50);
    set_consolas(prompt_box, 11, false);
    prompt_box->setStyleSheet(theme::entry_sheet(QStringLiteral("QPlainTextEdit"), {theme::DEEP, theme::WHITE, {}, 6}));
    // Trimmed for display only; prompt_ keeps the text as given, and the plan's name is made from
    // that.
    prompt_box->setPlainText(prompt.trimmed());
    prompt_box->setReadOnly(true);
    col->addSpacing(4);
    auto* box_row = new QHBoxLayout();
    box_row->setContentsMargins(20, 0, 20, 0);
    box_row->addWidget(prompt_box);
    col->addLayout(box_row);
    col->addSpacing(4);

    col->addSpacing(10);
    auto* heading =
        themed_label(this, QStringLiteral("CALCULATED CHANNEL BRIGHTNESSES:"), theme::AQUA, 10, true);
    heading->setContentsMargins(20, 0, 20, 0);
    col->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(140);
    // Lets the table take the width of the scroll area instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("ai_table"));
    scroll->setStyleSheet(theme::panel_sheet(QStringLiteral("QScrollArea#ai_table"), theme::DEEP, 6));
    // Made without a parent because setWidget hands it to the scroll area once its rows are in
    // place.
    auto* table = new QWidget();
    table->setObjectName(QStringLiteral("ai_table_body"));
    table->setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#ai_table_body"), theme::DEEP));
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);

    auto* header = new QWidget(table);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(25);
    auto* h_time = themed_label(header, QStringLiteral("Uhrzeit"), theme::TEXT_MUTED, 10, true);
    h_time->setFixedWidth(65);
    header_row->addWidget(h_time);
    header_row->addWidget(themed_label(header, QStringLiteral("K1(KW)  K2(WW)  K3(R)   K4(G)   K5(B)"),
                                       theme::TEXT_MUTED, 10, true));
    header_row->addStretch(1);
    rows->addWidget(header);

    // A point without "min" makes at() throw, which ends the constructor, so no window with half a
    // table appears.
    for (const Json& p : points_) {
        auto* row = new QFrame(table);
        style_frame(row, theme::WINDOW, 4);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(5, 1, 0, 1);
        line->setSpacing(0);
        // A service may send the minute as a float; 390.7 is labelled as minute 390. The cut is
        // for the label only: the file and the slot are made from the value as it came.
        const long long minute = p.at("min").is_number_float() ? static_cast<long long>(p.at("min").get<double>())
                                                                 : p.at("min").get<long long>();
        auto* t = themed_label(row, q(point_time_label(minute)), theme::AQUA, 11, true);
        t->setFixedWidth(65);
        // The values come from point_values here and again when the slot is built, so the row
        // shows what will be imported.
        auto* v = themed_label(row, q(point_values_label(point_values(p))), theme::TEXT, 11, false);
        line->addWidget(t);
        line->addSpacing(30 + 5);
        line->addWidget(v);
        line->addStretch(1);
        rows->addWidget(row);
        // Row k's labels are at index k, the same index as its point in points_.
        time_labels.push_back(t);
        value_labels.push_back(v);
    }
    // Placed inside the scrolled table, after the last row, so it is reached by scrolling to the
    // end of the plan.
    if (left_out > 0) {
        left_out_label = themed_label(table,
                                      QStringLiteral("… %1 more points left out: a slot holds at most %2 steps")
                                          .arg(left_out)
                                          .arg(MAX_STEPS),
                                      theme::TEXT_MUTED, 10, true);
        left_out_label->setContentsMargins(5, 2, 0, 2);
        rows->addWidget(left_out_label);
    }
    // Takes up the spare height, so that a short plan's rows stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(table);
    auto* table_row = new QHBoxLayout();
    table_row->setContentsMargins(20, 5, 20, 5);
    table_row->addWidget(scroll);
    col->addLayout(table_row);

    col->addStretch(1);
    auto* bar = new QGridLayout();
    bar->setContentsMargins(20, 20, 20, 20);
    bar->setHorizontalSpacing(10);
    bar->setColumnStretch(0, 1);
    bar->setColumnStretch(1, 1);
    // The doubled ampersand shows as one; a single one would be taken as a shortcut mark.
    btn_commit = bar_button(this, QStringLiteral("💾 Create && import file"),
                            theme::accent_look());
    btn_cancel = bar_button(this, QStringLiteral("✕ Cancel"),
                            theme::danger_look());
    bar->addWidget(btn_commit, 0, 0);
    bar->addWidget(btn_cancel, 0, 1);
    col->addLayout(bar);

    // commit_and_save catches only what goes wrong while the slot is added; an exception from
    // building the slot passes out to this wrapper.
    connect(btn_commit, &QPushButton::clicked, this, guarded([this] { commit_and_save(); }, "AI import"));
    connect(btn_cancel, &QPushButton::clicked, this, guarded([this] { abort_mission(); }, "AI cancel"));
}

void AiReviewWindow::commit_and_save() {
    // One base names everything: "Sunrise" gives the file KI_Sunrise.json in the presets folder
    // and the slot "KI - Sunrise", and it goes into the exported document as well.
    const std::string base = ai_base_name(prompt_.toStdString());
    const QString dir = app_.presets_folder();
    const QString path = QDir(dir).filePath(QStringLiteral("KI_") + q(base) + QStringLiteral(".json"));

    // Build the new slot first: a point the mode cannot take fails here, before anything is written.
    auto mode = std::make_shared<Mode>("KI - " + base);
    // The slot is still private to this function here, so an exception from a step drops it and
    // leaves the project and the disk untouched.
    for (const Json& p : points_) {
        Json values = Json::array();
        for (const Json& v : point_values(p)) values.push_back(v);
        mode->steps.push_back(std::make_shared<Step>(Step::from_json(p.at("min"), values, true)));
    }

    QString error;
    // The order of the two writes counts: the second file records the path of the first and is
    // written only when the first succeeded, so it does not point to a plan that failed to save.
    // Whichever write fails fills error.
    if (!write_file_atomic(path, pretty_json(ai_export_document(base, points_), false), &error) ||
        !write_file_atomic(app_paths().last_path_file, path.toStdString(), &error)) {
        app_.log_message(QStringLiteral("❌ AI Save error: ") + error, QStringLiteral("err"));
        // The window stays open and the project has not been touched, so the user can press the
        // button again.
        return;
    }

    try {
        // Without an open project there is no slot to add; the plan is then only saved as a file,
        // and the window closes as usual.
        if (const ProjectPtr project = app_.current_project()) {
            project->modes.push_back(mode);
            // Emitted after the push, so a receiver finds the slot in the list. The new slot is
            // the last one: with three slots before, the size is now 4 and the index 3.
            emit slot_added(project->modes, static_cast<int>(project->modes.size()) - 1);
        }
    } catch (const std::exception& e) {
        // The file is written and the slot may be in: close, so that a second press cannot add it twice.
        app_.log_message(QStringLiteral("❌ AI Import error: ") + q(e.what()), QStringLiteral("err"));
        close();
        return;
    }
    close();
    // The message belongs to the main window, as this one is already closed and due for deletion.
    showinfo(QStringLiteral("AI System"), QStringLiteral("AI lighting plan successfully generated and saved to JSON storage!"),
             &app_.host_widget());
}

// Nothing is written or added before the commit, so there is nothing to undo.
void AiReviewWindow::abort_mission() { close(); }

}  // namespace rc
