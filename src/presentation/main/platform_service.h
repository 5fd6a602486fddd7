#pragma once

#include "domain/json.h"
#include "presentation/platform/platform_page_host.h"
#include "services/handheld/pda_completion.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace norvan {

class PlatformController;
class PlatformLink;
class PosAppState;
class PosStore;

// The window's close for an update: none when the window offers none.
struct UpdateClose {
    std::function<bool()> offered;
    std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> step)> close;
};

// The online link's one controller of the terminal. `stop` is final, so a failed exit or restore
// builds a new one (`resume`) and keeps the stopped one alive for pages that may hold it.
class PlatformService : public PlatformPageHost {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<PlatformController>(
        PosStore& store, std::function<bool()> canApply, std::function<void()> dataChanged)>;

    explicit PlatformService(PosAppState& state);
    ~PlatformService() override;

    // Tests build their own controller; else PlatformController::forStore.
    void setFactory(Factory factory) { m_factory = std::move(factory); }
    // The account page, the start-up update check and the installer; none without it.
    void setLink(std::shared_ptr<PlatformLink> link) { m_link = std::move(link); }
    PlatformLink* link() const override { return m_link.get(); }
    void setUpdateClose(UpdateClose close) { m_updateClose = std::move(close); }
    PlatformController* controller() const override { return m_controller.get(); }
    // The online link's part of the status strip.
    QString status() const;
    // At start: the controller for a linked store (or a build that trusts update keys) outside a
    // demo and training, then the link's start-up update check; failures are only logged.
    QCoro::Task<void> start();
    // The one controller, made by whichever caller comes first.
    QCoro::Task<void> ensure() override;
    // Waits for a pending creation and stops the controller (final).
    QCoro::Task<void> stop();
    // After a failed exit or restore: a new controller in place of the stopped one.
    void resume();
    // The account page's install: checks, verification, start of the installer, then the exit.
    QCoro::Task<void> installUpdate(Json update, QString installerFile) override;

Q_SIGNALS:
    void changed();

private:
    bool mayApply() const;
    void dataChanged();

    PosAppState& m_state;
    Factory m_factory;
    std::shared_ptr<PlatformLink> m_link;
    UpdateClose m_updateClose;
    std::unique_ptr<PlatformController> m_controller;
    std::vector<std::unique_ptr<PlatformController>> m_retired;
    std::shared_ptr<PdaCompletion> m_starting;
};

} // namespace norvan
