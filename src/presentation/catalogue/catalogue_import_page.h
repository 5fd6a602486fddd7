#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvan {

class ImportPageModel;
class ChoicePicker;
struct ImportChoiceItem;

// "Importar carta de otro TPV": the chosen files and their tables, the prices and VAT, the
// families, the preview and the run, drawn afresh from the page model at each change. The model
// outlives this widget (it lives on while the access scope hides the page).
class CatalogueImportPage : public QWidget {
    Q_OBJECT

public:
    CatalogueImportPage(ImportPageModel& model, const QString& databasePath, QWidget* parent = nullptr);

Q_SIGNALS:
    // The back button, "Cerrar" and "Volver a la carta": the leave guard decides.
    void backRequested();

private:
    void scheduleRedraw();
    void redraw();
    QWidget* section(const QString& title, const QString& id, QWidget* parent, QVBoxLayout** column);
    QPushButton* action(const QString& text, const QString& id, QWidget* parent, std::function<void()> run);
    ChoicePicker* choiceList(const QString& id, const QString& title, const QList<ImportChoiceItem>& items,
                             const std::optional<QString>& current, QWidget* parent,
                             std::function<void(std::optional<QString>)> chosen);
    void addFailure(QVBoxLayout* column, QWidget* parent);
    void addResult(QVBoxLayout* column, QWidget* parent);
    void addFiles(QVBoxLayout* column, QWidget* parent);
    void addPrices(QVBoxLayout* column, QWidget* parent);
    void addFamilies(QVBoxLayout* column, QWidget* parent);
    void addPreview(QVBoxLayout* column, QWidget* parent);

    ImportPageModel& m_model;
    QString m_databasePath;
    QScrollArea* m_scroll;
    bool m_redrawPending = false;
    bool m_resultShown = false;
};

} // namespace norvan
