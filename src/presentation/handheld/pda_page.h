#pragma once

#include "presentation/handheld/pda_page_model.h"
#include "presentation/shell/timer_source.h"

#include <QWidget>
#include <functional>

class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace norvan {

class ChoicePicker;
class PdaServer;
class PosStore;
class Prompts;

// "Comanderos y pantalla de cocina": install the apps, switch the local server on, link each
// handheld with its private QR, and the list of linked devices. Drawn from its model at every
// change and every 5 seconds, so the server's state and the devices' connections stay current.
class PdaPage : public QWidget {
    Q_OBJECT

public:
    // At this width and over, two columns.
    static constexpr int twoColumnWidth = 1280;

    PdaPage(PosStore& store, Prompts& prompts, PdaServer& server, std::function<void()> onChange,
            std::function<void()> close, PdaPageModel::Options options = {},
            TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);

    PdaPageModel& model() const { return *m_model; }
    bool twoColumns() const { return m_twoColumns; }
    void downloadQr(bool kitchen);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* install(QWidget* parent);
    QWidget* serverSection(QWidget* parent);
    QWidget* linkSection(QWidget* parent);
    QWidget* devicesSection(QWidget* parent);
    QWidget* troubleshooting(QWidget* parent);
    QWidget* device(const Json& record, QWidget* parent);
    void redraw();
    void arrange();
    void start(QCoro::Task<void> task);
    QCoro::Task<void> openPairing(PdaPairingView view);
    QCoro::Task<std::optional<PdaAssignment>> openAssignment(PdaAssignmentRequest request);
    QCoro::Task<bool> confirmRevoke(QString label);

    PosStore& m_store;
    Prompts& m_prompts;
    PdaPageModel* m_model;
    TimerHandle m_ticker;
    bool m_twoColumns = false;
    QProgressBar* m_progress;
    QLabel* m_error;
    QBoxLayout* m_columns;
    QWidget* m_left;
    QWidget* m_right;
    QFrame* m_statusBand;
    QLabel* m_statusIcon;
    QLabel* m_status;
    QWidget* m_addressBox;
    ChoicePicker* m_address;
    QWidget* m_portBox;
    QLineEdit* m_port;
    QPushButton* m_power;
    QPushButton* m_refresh;
    QLabel* m_noNetwork;
    QCheckBox* m_automatic;
    QPushButton* m_saveStartup;
    QLabel* m_startupStatus;
    QPushButton* m_waiterKind;
    QPushButton* m_kitchenKind;
    QLineEdit* m_label;
    QPushButton* m_create;
    QLabel* m_linkHint;
    QVBoxLayout* m_deviceList;
};

} // namespace norvan
