#pragma once
// The port selection window: one row per serial port the USB scan kept (vendor, product, port,
// USB ids, free or held by another process). A free row can be selected and its board identified
// (IDENTIFY, the chip detector on a worker); the start button hands the selected port to the
// provisioning run. Not modal; it stays centred over the main window while that one moves.
#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

#include "ui/provisioning/window_installer.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace rc {

// The five-line text of a row.
QString port_row_text(const UsbDeviceRecord& record);
// Top-left corner of a w x h window centred over a parent at (x, y) of size pw x ph (floor division).
QPoint centred_over(int x, int y, int pw, int ph, int w, int h);

class PortSelectorWindow : public QWidget {
    Q_OBJECT
public:
    PortSelectorWindow(WindowInstaller& installer, QWidget* main_window, const std::vector<UsbDeviceRecord>& records);

    void follow_main_window();
    void select_port_effect(const QString& row_text, QFrame* row);
    void identify_selected_port(const QString& row_text, QLabel* status);
    void start_flash_process();

    QString selected_port() const;  // the selected row's text, "" when none

    struct Row {
        QString text;
        QFrame* frame = nullptr;
        QRadioButton* radio = nullptr;
        QLabel* status = nullptr;
        QPushButton* identify = nullptr;
    };
    std::vector<Row> rows;
    QPushButton* start_button = nullptr;
    std::map<QString, QString> port_mapping;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The radio's text for the room its row leaves beside the status and the button.
    void fit_port_text(Row& row);

    WindowInstaller& installer_;
    QPointer<QWidget> main_window_;
    QButtonGroup* group_ = nullptr;
};

}  // namespace rc
