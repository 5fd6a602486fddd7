#include "app/app_entry.h"

#include "app/launch_options.h"
#include "data/pos_store.h"
#include "domain/pos_exception.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <SQLiteCpp/Exception.h>
#include <memory>

namespace norvan {

int runApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvan Vantela"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Norvan Vantela"));
    window.setGeometry(10, 10, 1366, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* status = new QLabel(&window);
    status->setAlignment(Qt::AlignCenter);
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);

    std::unique_ptr<PosStore> store;
    const QString path = dataPathFrom(QApplication::arguments());
    try {
        store = PosStore::open(path);
        status->setText(QStringLiteral("Base de datos abierta:\n") + path);
    } catch (const PosException& refusal) {
        status->setText(refusal.message());
    } catch (const std::exception&) {
        status->setText(QStringLiteral("No se ha podido abrir la base de datos. No se ha borrado ningún dato."));
    }

    window.show();
    const int code = application.exec();
    if (store)
        store->close();
    return code;
}

} // namespace norvan
