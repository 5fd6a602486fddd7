#pragma once

#include "services/platform/platform_gateway.h"
#include "services/platform/platform_updates.h"
#include "services/self_test/self_test_host.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

class QTextStream;

namespace norvan {

class PosStore;

// A violated expectation of a self-test scenario (a missing record, a list of the wrong size).
class SelfTestFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    const char* typeName() const noexcept { return "SelfTestFailure"; }
};

// The fixed PINs of the scenarios' people, and the legend test-mode receipts must carry.
inline const QString selfTestOwnerPin = QStringLiteral("473052");
inline const QString selfTestWaiterPin = QStringLiteral("615304");
inline const QString selfTestInternalLegend = QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO");

// Insertion-ordered: a key written again keeps its place.
using SelfTestReport = nlohmann::ordered_json;

// What the probe groups leave for the ones after them.
struct SelfTestProbeFixtures {
    QString ownerId;   // the probe's owner, PIN "473052", signed in between groups
    QString productId; // P: the first example product in display order
    qint64 productBarraCents = 0;
    qint64 productVat = 0;
    QString familyId;      // F: the first family in display order
    QString waiterId;      // "Camarera ficticia", PIN "615304", added by the restore group
    QString noteReceiptId; // N: paid with "native-v040", notes "Para llevar", one unit
};

// What the steps after the host checks share: the report, the run's own folder and the probe store,
// which a step may replace (a restore reopens it).
struct SelfTestRun {
    SelfTestReport& report;
    QString folder;
    std::unique_ptr<PosStore>& probe;
    SelfTestProbeFixtures fixtures = {};
};

using SelfTestStep = std::function<QCoro::Task<void>(SelfTestRun&)>;

using SelfTestScenario = QCoro::Task<void> (*)(PosStore&, SelfTestReport&);

// Runs the scenario on a new database at the path and closes it before anything leaves, a failure
// included.
QCoro::Task<void> onNewSelfTestStore(QString path, SelfTestScenario scenario, SelfTestReport& report);

// The checks from the remote management run on, in their order; pairing links are pinned to
// `webHost`.
std::vector<SelfTestStep> nativeSmokeSteps(QString webHost = builtInPlatformWebHost());

// The key tables of the verdict.
const std::vector<const char*>& selfTestFirstList();
const std::vector<const char*>& selfTestSecondList();
const std::vector<const char*>& selfTestKeysOutsideVerdict();
// The checks only a build with an online link can pass: written always, counted only then.
const std::vector<const char*>& selfTestOnlineLinkKeys();

struct NativeSmokeOptions {
    PlatformKeys trustedKeys = configuredPlatformKeys();
    std::vector<SelfTestStep> steps = nativeSmokeSteps();
    // Standard output when none.
    QTextStream* output = nullptr;
    // With these two and the keys all empty the build has no online link: the report then names the
    // online-link checks under "notCounted" and the verdict leaves them out.
    QUrl endpoint = builtInPlatformEndpoint();
    QString webHost = builtInPlatformWebHost();
};

// The whole self-test in throw-away databases: writes the report (to the path when given, and as
// one line to the output) and resolves to the exit status, 0 when "ok" is true.
QCoro::Task<int> nativeSmoke(std::optional<QString> reportPath, SelfTestHost& host,
                             NativeSmokeOptions options = {});

} // namespace norvan
