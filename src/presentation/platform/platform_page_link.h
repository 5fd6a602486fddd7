#pragma once

#include "presentation/platform/platform_link.h"
#include "services/platform/platform_update_installer.h"
#include "services/platform/platform_updates.h"

#include <memory>
#include <optional>

namespace norvan {

// The account and updates page on the main screen's online link. The page hands over the update
// the owner confirmed; the main screen passes its JSON form back, and the installer works on the
// kept one, so only a release the verifier made is ever started.
class PlatformPageLink : public PlatformLink {
public:
    explicit PlatformPageLink(PlatformUpdateInstaller installer = PlatformUpdateInstaller{});

    bool startsUnlinked() const override;
    QCoro::Task<void> checkStartupUpdates(PlatformController& controller) override;
    QWidget* page(PosStore& store, PlatformController& controller, bool updatesFirst,
                  PlatformInstall install) override;
    bool updateReadyToInstall(PlatformController& controller, const Json& update,
                              const QString& installerFile) override;
    PlatformInstallerSteps installer(PosStore& store, const Json& update,
                                     const QString& installerFile) override;

    // What the main screen is given for a confirmed update.
    static Json updateJson(const VerifiedPlatformUpdate& update);

private:
    PlatformUpdateInstaller m_installer;
    // Shared with the pages' install actions, which may outlive one another.
    std::shared_ptr<std::optional<VerifiedPlatformUpdate>> m_confirmed =
        std::make_shared<std::optional<VerifiedPlatformUpdate>>();
};

} // namespace norvan
