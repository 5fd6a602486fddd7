#pragma once

#include "presentation/printing/printer_editor_model.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvan {

class ChoicePicker;
class Prompts;

// The printer editor: a sheet over its model that answers the edited printer into `answer` (left
// none by "Cancelar" or a dismissal). The installed system printers are asked for once; a list
// that arrives after the sheet closed is dropped.
class PrinterEditor : public Sheet {
    Q_OBJECT

public:
    using Installed = std::function<QCoro::Task<QStringList>()>;

    PrinterEditor(std::optional<PrinterDevice> device, std::optional<QString> error, Installed installed,
                  std::shared_ptr<std::optional<PrinterDevice>> answer, Prompts& prompts,
                  QWidget* parent = nullptr);

    const PrinterEditorModel& model() const { return m_model; }

private:
    QWidget* section(const QString& title, QWidget* parent);
    QWidget* choices(const QString& key, const QList<std::pair<QString, QString>>& entries,
                     std::function<void(const QString&)> choose, QWidget* parent);
    QWidget* stepper(const QString& key, PrinterEditorModel::Stepper which, QWidget* parent);
    QCheckBox* toggle(const QString& key, const QString& text, const QString& line,
                      std::function<void(bool)> set, QWidget* parent);
    QCoro::Task<void> askInstalled(Installed installed);
    void refresh();
    void save();

    PrinterEditorModel m_model;
    std::shared_ptr<std::optional<PrinterDevice>> m_answer;
    QHash<QString, QPushButton*> m_chips; // group key "-" value
    QHash<QString, QWidget*> m_parts;     // what shows or hides with the mode and connection
    QLineEdit* m_name;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_codeNumber;
    ChoicePicker* m_windows;
    QCheckBox* m_beep;
    QCheckBox* m_comanderoBeep;
    QCheckBox* m_drawer;
    QLabel* m_error;
};

} // namespace norvan
