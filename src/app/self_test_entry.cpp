#include "app/self_test_entry.h"

#include "app/self_test_host_channels.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace norvan {
namespace {

QCoro::Task<int> runSelfTest(std::optional<QString> reportPath, HostChannels& channels,
                             NativeSmokeOptions options) {
    SelfTestHostChannels host(channels);
    co_return co_await nativeSmoke(std::move(reportPath), host, std::move(options));
}

} // namespace

QWidget* startSelfTest(std::optional<QString> reportPath, HostChannels& channels, QWidget* hostWindow,
                       NativeSmokeOptions options) {
    auto* page = new QWidget(hostWindow);
    page->setObjectName(QStringLiteral("self-test-page"));
    auto pending = std::make_shared<std::pair<std::optional<QString>, NativeSmokeOptions>>(
        std::move(reportPath), std::move(options));
    // The host answers on its channels only once it has taken the content.
    QTimer::singleShot(0, page, [pending, &channels] {
        runSelfTest(std::move(pending->first), channels, std::move(pending->second))
            .then([](int status) { QCoreApplication::exit(status); },
                  [](const std::exception&) {
                      // Only a failure to record a failure gets here: the run printed nothing.
                      std::fputs("La autocomprobación no pudo terminar.\n", stderr);
                      std::fflush(stderr);
                      QCoreApplication::exit(1);
                  });
    });
    return page;
}

} // namespace norvan
