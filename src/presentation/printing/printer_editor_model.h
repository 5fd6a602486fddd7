#pragma once

#include "data/printing/printer_device.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// One printer's settings as the editor holds them, without widgets: the working copy every choice,
// switch and stepper replaces, the four texts read only by "Guardar", and the error under them.
class PrinterEditorModel {
public:
    enum class Stepper { columns, dots, pulse, copies };
    struct StepperRange {
        int minimum;
        int maximum;
        int step;
        QString unit;
    };

    static const QString networkPortError;
    static const QString codeNumberError;

    // None: a new printer. One without an id is new too (a refused first save shown again).
    explicit PrinterEditorModel(std::optional<PrinterDevice> device = std::nullopt);

    static PrinterDevice newPrinter();
    // A trimmed decimal integer that fits an int; none for anything else.
    static std::optional<int> readNumber(const QString& text);
    static StepperRange range(Stepper stepper);

    const PrinterDevice& device() const { return m_device; }
    QString title() const;
    const std::optional<QString>& error() const { return m_error; }
    void setError(std::optional<QString> error) { m_error = std::move(error); }

    QString name;
    QString host;
    QString port;
    QString codeNumber;

    // Every change below clears the error.
    void chooseMode(const QString& mode);
    void chooseConnection(const QString& connection);
    void chooseWindowsName(const QString& name);
    void chooseWidth(int width);
    void chooseCodePage(const QString& codePage);
    void chooseCut(const QString& cut);
    void setBeep(bool on);
    void setComanderoBeep(bool on);
    void setDrawer(bool on);
    void chooseDrawerPin(int pin);

    int value(Stepper stepper) const;
    bool canLower(Stepper stepper) const;
    bool canRaise(Stepper stepper) const;
    void step(Stepper stepper, bool up);

    bool escpos() const { return m_device.mode() == QLatin1String("escpos"); }
    bool network() const { return m_device.connection() == QLatin1String("network"); }
    // The installed queues in the system's order, then the stored name when it is not among them.
    QStringList windowsChoices() const;
    void setInstalled(QStringList names) { m_installed = std::move(names); }
    // "Vacío = " and the number the chosen code page sends.
    QString codeNumberHint() const;

    // The printer to return, or none with the error set.
    std::optional<PrinterDevice> save();

private:
    void change(const PrinterDevice::Changes& changes);

    PrinterDevice m_device;
    QStringList m_installed;
    std::optional<QString> m_error;
};

} // namespace norvan
