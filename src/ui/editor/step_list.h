#pragma once
// The list of the active mode's time points in the left sidebar: one row per step in time order
// with its time, its five channel values and an Edit button.
#include <QFrame>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "model/model.h"

class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace rc {

class WindowHost;

// The five channel values of a step row ("87%"), each centred in a 32 px cell, the cells 2 px
// apart and 5 px in from the left, in the channel colours and the row's font. One widget draws
// all five (through the style, as a label draws its text): five labels cost five widgets with
// their own style caches in every row.
class StepValueStrip : public QWidget {
    Q_OBJECT
public:
    StepValueStrip(QWidget* parent, QStringList texts);
    const QStringList& texts() const { return texts_; }
    // Where cell k lies in the strip.
    QRect cell(int k) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList texts_;
};

class ModernStepList : public QFrame {
    Q_OBJECT
public:
    // app: the main window, whose language the title follows (may be null in a bare list).
    ModernStepList(QWidget* parent, WindowHost* app);
    ~ModernStepList() override;

    WindowHost* app = nullptr;
    std::vector<QFrame*> step_rows;  // the rows made so far, in display order (the lower ones may be hidden)

    // Replaces all rows by the rows of mode's steps in time order; no mode: no rows. Rows beyond
    // the first batch are made as the list is scrolled towards them.
    void refresh_steps(const ModePtr& mode);

    QLabel* header_label() const { return header_; }
    // The list title for a language from a translation file; the built-in title when the file,
    // the language or the key is missing or unreadable.
    static QString title_from(const QString& translations_path, const std::string& lang);

signals:
    // A row's Edit button: its step goes to the day editor.
    void edit_clicked(const StepPtr& step);

private:
    QLabel* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* body_layout_ = nullptr;
    std::vector<StepPtr> steps_;  // the steps of the last refresh, in time order

    // About two lists' heights of rows in the main window: the rows below are made on the way
    // down (each row is ten widgets with their own style caches).
    static constexpr size_t kRowsPerBatch = 24;
    // Rows below the visible part wait on a shelf, a hidden widget outside the window: a widget
    // made inside the list's style-sheet styled tree gets its style caches as it is made, one
    // on the shelf only when it is moved into the list as it comes near the visible part. The
    // room of the waiting rows is kept by one spacer of their height (all rows are equally
    // tall), so the list scrolls exactly as if they were in it.
    std::unique_ptr<QWidget> shelf_;
    QSpacerItem* hidden_room_ = nullptr;
    size_t rows_shown_ = 0;  // step_rows[0, rows_shown_) are in the list, the others on the shelf
    // Appends rows for the next `count` steps that have none yet.
    void build_rows(size_t count);
    void build_more_when_near_end();
    // Moves the waiting rows down to a little below the visible part into the list and sizes
    // the spacer.
    void show_rows_in_view();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace rc
