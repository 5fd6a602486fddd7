#pragma once

#include "presentation/prompts.h"
#include "services/platform/platform_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// Installs the confirmed release from its checked package (the main screen closes for it).
using PlatformPageInstall = std::function<QCoro::Task<void>(VerifiedPlatformUpdate, QString)>;

// Whole seconds until a pairing offer expires at `nowMs`, rounded up; 0 when expired or without an
// integer "expiresAt". And the line that says so.
qint64 pairSecondsLeft(const std::optional<Json>& offer, qint64 nowMs);
QString pairExpiryLine(qint64 secondsLeft);

// The questions the page asks; the page answers them with its sheets, tests with scripts.
struct PlatformPageDialogs {
    std::function<QCoro::Task<bool>(ConfirmRequest)> confirm;
    PlatformPairReviewer reviewPair;
};

// What the online account and updates page shows and does, without widgets: the section, the
// texts and button states drawn from the controller, and the page's own work (the start-up
// preference, the installation).
class PlatformPageModel : public QObject {
    Q_OBJECT

public:
    enum class Section { linking, updates };

    PlatformPageModel(PosStore& store, PlatformController& controller, bool updatesFirst,
                      PlatformPageInstall install, PlatformPageDialogs dialogs,
                      std::function<qint64()> nowMs = {}, QObject* parent = nullptr);

    // The page was shown: the controller starts, a package on disk is looked for, the
    // preference is read.
    void open();

    PosStore& store() const { return m_store; }
    PlatformController& controller() const { return m_controller; }
    Section section() const { return m_section; }
    void setSection(Section section);

    // A public demo or training: nothing real is linked, checked or downloaded.
    bool demo() const;
    // Seconds until the pairing offer expires; 0 without an offer or an integer expiry.
    qint64 secondsLeft() const;
    bool offerLive() const { return secondsLeft() > 0; }
    std::optional<QString> offerUrl() const;
    std::optional<QString> offerCode() const;
    QString expiryLine() const;
    QString createPairLabel() const;
    bool createPairEnabled() const;
    QString identityText() const;
    QString linkedText() const;
    bool copyEnabled() const;

    // The sentence under the updates title about this build: demo, channel off, or none.
    std::optional<QString> channelNotice() const;
    bool startupSwitchEnabled() const;
    bool checkEnabled() const;
    // Over the available update: the ZIP sentence, the no-installer sentence, or the buttons.
    bool showZipSentence() const;
    bool showNoInstaller() const;
    bool showDownload() const;
    bool downloadEnabled() const;
    bool showInstall() const;
    bool installEnabled() const;

    const QString& name() const { return m_name; }
    void setName(QString name) { m_name = std::move(name); }
    bool includeHistory() const { return m_includeHistory; }
    void setIncludeHistory(bool on);
    bool preferenceRead() const { return m_preferenceRead; }
    bool preference() const { return m_preference; }
    bool installing() const { return m_installing; }
    const std::optional<QString>& pageMessage() const { return m_pageMessage; }

    QCoro::Task<void> createPair();
    QCoro::Task<void> finishPair();
    QCoro::Task<void> pause();
    QCoro::Task<void> savePreference(bool on);
    QCoro::Task<void> install();

Q_SIGNALS:
    void changed();

private:
    QString unexpectedFailure(const QString& sentence) const;
    void loadPreference();
    void notify() { Q_EMIT changed(); }

    PosStore& m_store;
    PlatformController& m_controller;
    PlatformPageInstall m_install;
    PlatformPageDialogs m_dialogs;
    std::function<qint64()> m_nowMs;
    Section m_section;
    QString m_name = QStringLiteral("TPV principal");
    bool m_includeHistory = false;
    bool m_preference = true;
    bool m_preferenceRead = false;
    bool m_installing = false;
    std::optional<QString> m_pageMessage;
};

} // namespace norvan
