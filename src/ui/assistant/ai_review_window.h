#pragma once
// The modal review window of the schedule assistant: the prompt, a table of the computed points
// and the two buttons that import them (export file + new active slot) or leave.
#include <QDialog>
#include <QString>
#include <vector>

#include "common/json.h"
#include "model/model.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rc {

class WindowHost;

class AiReviewWindow : public QDialog {
    Q_OBJECT
public:
    // `points`: the sorted, non-empty list from calculate_ai_schedule. A slot holds at most
    // MAX_STEPS steps: the table shows, and the import takes, the first MAX_STEPS points; a line
    // under the rows says how many more the plan held.
    AiReviewWindow(WindowHost& app, const QString& prompt, Json points);

    // "💾 Create & import file": writes the export file and last_path.txt, adds the points as a new
    // active slot, closes the window and confirms. A failed write is logged and leaves the window
    // open with nothing imported.
    void commit_and_save();
    // "✕ Cancel": closes the window; nothing changes.
    void abort_mission();

    QPlainTextEdit* prompt_box = nullptr;
    std::vector<QLabel*> time_labels;
    std::vector<QLabel*> value_labels;
    QLabel* left_out_label = nullptr;  // only when points were left out
    QPushButton* btn_commit = nullptr;
    QPushButton* btn_cancel = nullptr;

signals:
    // The import added its slot as slot `index` of `modes` (the project's slots): it becomes the
    // active slot. What the receiver throws fails the import.
    void slot_added(const std::vector<ModePtr>& modes, int index);

private:
    WindowHost& app_;
    QString prompt_;
    Json points_;
};

}  // namespace rc
