#pragma once

#include "presentation/catalogue/config_dialog_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvan {

// A family, tariff, destination or modifier group on a sheet, saved or archived through the
// store. Answers true after a save or an archive; nothing when cancelled.
class CatalogueConfigDialog : public Sheet {
    Q_OBJECT

public:
    CatalogueConfigDialog(PosStore& store, Prompts& prompts, QString kind, std::optional<Json> record,
                          QWidget* parent = nullptr);

    ConfigDialogModel& model() const { return *m_model; }
    // "Cancelar" and every other close ask before dropping what was changed.
    void dismiss() override;

private:
    QLineEdit* numberField(const QString& label, const QString& key, const QString& text, QWidget* parent,
                           QVBoxLayout* column);
    void redraw();
    QWidget* kindPart();
    void run(QCoro::Task<bool> task);

    PosStore& m_store;
    ConfigDialogModel* m_model;
    QVBoxLayout* m_partColumn;
    QWidget* m_part = nullptr;
    QLabel* m_error;
    QPushButton* m_archive = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_asking = false;
};

// The dialog over the navigator; true when it saved or archived.
QCoro::Task<bool> showCatalogueConfig(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                      QString kind, std::optional<Json> record);

} // namespace norvan
