#pragma once

#include "presentation/platform/platform_page_model.h"
#include "presentation/shell/sheet.h"
#include "presentation/shell/timer_source.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace norvan {

class PairQr;

// "Norvan Online y actualizaciones": linking this terminal to the business's online account and
// the application's updates, for the owner at full rights. Drawn again at every change of the
// controller and every second while a pairing offer counts down.
class PlatformPage : public QWidget {
    Q_OBJECT

public:
    // The dialogs default to the page's own sheets.
    PlatformPage(PosStore& store, PlatformController& controller, bool updatesFirst,
                 PlatformPageInstall install, std::function<void()> close, PlatformPageDialogs dialogs = {},
                 TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);

    // The model, once the owner's access let the content be built.
    PlatformPageModel* model() const { return m_model; }

private:
    QWidget* build(QWidget* parent, PosStore& store, PlatformController& controller, bool updatesFirst,
                   PlatformPageInstall install, PlatformPageDialogs dialogs);
    void redraw();
    void fillLinking();
    void fillUpdates();
    QCoro::Task<bool> ask(ConfirmRequest request);

    TimerSource& m_timers;
    std::function<void()> m_close;
    TimerHandle m_ticker;
    PlatformPageModel* m_model = nullptr;
    QPushButton* m_linkingChip = nullptr;
    QPushButton* m_updatesChip = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_controllerMessage = nullptr;
    QWidget* m_section = nullptr;
    QVBoxLayout* m_sectionColumn = nullptr;
    QLabel* m_pageMessage = nullptr;
    QLineEdit* m_name = nullptr;
};

// The review the owner confirms before the terminal joins an establishment: true only on
// "Enlazar este TPV", which asks for the consent box when the history is included.
QCoro::Task<bool> confirmPlatformPair(QWidget* context, PlatformPairReview review);

// The review as a sheet, for confirmPlatformPair and for tests.
class PlatformPairSheet : public Sheet {
    Q_OBJECT
public:
    explicit PlatformPairSheet(const PlatformPairReview& review, QWidget* parent = nullptr);
    void dismiss() override { finish(false); }
    QPushButton* confirmButton() const { return m_confirm; }
    QCheckBox* consent() const { return m_consent; }

private:
    QPushButton* m_confirm = nullptr;
    QCheckBox* m_consent = nullptr;
};

} // namespace norvan
