#include "app/app_entry.h"

#include "app/launch_options.h"
#include "data/pos_store.h"
#include "domain/pos_exception.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace norvan {
namespace {

// Start page until the terminal's shell takes over: says which database is open and keeps the
// store for the life of the content.
class StartPage : public QWidget {
public:
    StartPage(const QString& path, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        auto* status = new QLabel(this);
        status->setAlignment(Qt::AlignCenter);
        status->setTextFormat(Qt::PlainText);
        status->setWordWrap(true);
        layout->addWidget(status);
        try {
            m_store = PosStore::open(path);
            status->setText(QStringLiteral("Base de datos abierta:\n") + path);
        } catch (const PosException& refusal) {
            status->setText(refusal.message());
        } catch (const std::exception&) {
            status->setText(
                QStringLiteral("No se ha podido abrir la base de datos. No se ha borrado ningún dato."));
        }
    }
    ~StartPage() override { closeStore(); }

    void closeStore() {
        if (m_store)
            m_store->close();
    }

private:
    std::unique_ptr<PosStore> m_store;
};

// The least of the close handshake: without `ready` the host would hold the window open for good.
// There is nothing to confirm yet, so a close request closes the store and confirms at once.
void guardWindow(StartPage* page, HostChannels& channels) {
    const QString window = QString::fromLatin1(terminalWindowChannel);
    QObject::connect(&channels, &HostChannels::hostCall, page,
                     [page, &channels, window](const QString& channel, const QString& method, const QVariant&) {
                         if (channel != window || method != QLatin1String("requestClose"))
                             return;
                         page->closeStore();
                         if (!channels.call(window, QStringLiteral("close")).isSuccess())
                             channels.call(window, QStringLiteral("cancelClose"));
                     });
    QTimer::singleShot(0, page, [&channels, window] { channels.call(window, QStringLiteral("ready")); });
}

} // namespace

QWidget* startApplication(const QStringList& arguments, HostChannels& channels, QWidget* hostWindow) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* page = new StartPage(dataPathFrom(arguments), hostWindow);
    guardWindow(page, channels);
    return page;
}

} // namespace norvan
