/*
 * Keeps a working copy of one printer and replaces it whole at each choice, switch or step, so
 * nothing leaves the model until save() returns a finished PrinterDevice. The name, host, port and
 * code number stay plain texts in the meantime; save() parses them and merges them into that copy,
 * or sets an error and returns none. Replacements go through change(), which also drops the error
 * of an earlier refusal.
 */
#include "presentation/printing/printer_editor_model.h"

#include "services/printing/escpos_code_page.h"

namespace norvan {

const QString PrinterEditorModel::networkPortError =
    QStringLiteral("El puerto es un número (suele ser 9100).");
const QString PrinterEditorModel::codeNumberError =
    QStringLiteral("El número de página de códigos es un número.");

PrinterEditorModel::PrinterEditorModel(std::optional<PrinterDevice> device)
    : m_device(device.value_or(newPrinter())) {
    // The texts are filled once, here. Later choices replace m_device without touching them, so
    // what the user has typed survives a change of mode or connection.
    name = m_device.name();
    host = m_device.host();
    port = QString::number(m_device.port());
    codeNumber = m_device.codePageNumber() ? QString::number(*m_device.codePageNumber()) : QString();
}

PrinterDevice PrinterEditorModel::newPrinter() {
    return PrinterDevice(QString(), QString(), QString(), 9100, false);
}

std::optional<int> PrinterEditorModel::readNumber(const QString& text) {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10); // refuses what does not fit an int
    return ok ? std::optional<int>(number) : std::nullopt;
}

PrinterEditorModel::StepperRange PrinterEditorModel::range(Stepper stepper) {
    switch (stepper) {
    case Stepper::columns:
        return {16, 80, 1, QStringLiteral("car.")};
    case Stepper::dots:
        // Both ends are multiples of 8, so a count that is one stays one: 576 steps to 584 or 568,
        // and 1000 can be reached exactly.
        return {200, 1000, 8, QStringLiteral("puntos")};
    case Stepper::pulse:
        return {10, 510, 10, QStringLiteral("ms")};
    case Stepper::copies:
        break;
    }
    return {1, 5, 1, QString()};
}

QString PrinterEditorModel::title() const {
    return m_device.id().isEmpty() ? QStringLiteral("Nueva impresora") : QStringLiteral("Impresora");
}

void PrinterEditorModel::change(const PrinterDevice::Changes& changes) {
    m_device = m_device.copyWith(changes);
    m_error.reset();
}

void PrinterEditorModel::chooseMode(const QString& mode) {
    // PDF takes the connection off "network" in the same change, so save() no longer refuses the
    // printer over a port that cannot be read.
    if (mode == QLatin1String("pdf"))
        change({.mode = mode, .connection = QStringLiteral("windows")});
    else
        change({.mode = mode});
}

void PrinterEditorModel::chooseConnection(const QString& connection) {
    change({.connection = connection});
}

void PrinterEditorModel::chooseWindowsName(const QString& windowsName) {
    change({.windowsName = windowsName});
}

void PrinterEditorModel::chooseWidth(int width) {
    // A new width brings its own columns and dots, so tapping the width already chosen must not
    // count as a change: it would undo columns and dots stepped by hand.
    if (width == m_device.width())
        return;
    change({.width = width}); // the width's columns and dots come with it
}

void PrinterEditorModel::chooseCodePage(const QString& codePage) {
    change({.codePage = codePage});
}

void PrinterEditorModel::chooseCut(const QString& cut) {
    change({.cut = cut});
}

void PrinterEditorModel::setBeep(bool on) {
    change({.beep = on});
}

void PrinterEditorModel::setComanderoBeep(bool on) {
    change({.comanderoBeep = on});
}

void PrinterEditorModel::setDrawer(bool on) {
    change({.drawer = on});
}

void PrinterEditorModel::chooseDrawerPin(int pin) {
    change({.drawerPin = pin});
}

int PrinterEditorModel::value(Stepper stepper) const {
    switch (stepper) {
    case Stepper::columns:
        return m_device.columns();
    case Stepper::dots:
        return m_device.dots();
    case Stepper::pulse:
        return m_device.drawerOnMs();
    case Stepper::copies:
        break;
    }
    return m_device.copies();
}

bool PrinterEditorModel::canLower(Stepper stepper) const {
    // A whole step has to fit; nothing is clamped to the end. Dots at 204 cannot go down, since
    // 196 is below 200, and at 996 cannot go up, since 1004 is above 1000.
    return value(stepper) - range(stepper).step >= range(stepper).minimum;
}

bool PrinterEditorModel::canRaise(Stepper stepper) const {
    return value(stepper) + range(stepper).step <= range(stepper).maximum;
}

void PrinterEditorModel::step(Stepper stepper, bool up) {
    // Checked here as well, so a call from a button that was not disabled leaves the value and the
    // error as they were.
    if (!(up ? canRaise(stepper) : canLower(stepper)))
        return;
    const int next = value(stepper) + (up ? range(stepper).step : -range(stepper).step);
    switch (stepper) {
    case Stepper::columns:
        change({.columns = next});
        return;
    case Stepper::dots:
        change({.dots = next});
        return;
    case Stepper::pulse:
        change({.drawerOnMs = next});
        return;
    case Stepper::copies:
        change({.copies = next});
        return;
    }
}

QStringList PrinterEditorModel::windowsChoices() const {
    QStringList choices;
    for (const QString& installed : m_installed)
        if (!choices.contains(installed))
            choices.append(installed);
    // Keeps the stored queue on offer when the system does not list it, and also before
    // setInstalled() has supplied any names.
    if (!m_device.windowsName().isEmpty() && !choices.contains(m_device.windowsName()))
        choices.append(m_device.windowsName());
    return choices;
}

QString PrinterEditorModel::codeNumberHint() const {
    return QStringLiteral("Vacío = ") + QString::number(EscPosCodePage::of(m_device.codePage()).number);
}

std::optional<PrinterDevice> PrinterEditorModel::save() {
    const std::optional<int> readPort = readNumber(port);
    const QString ownText = codeNumber.trimmed();
    const std::optional<int> own = readNumber(ownText);
    if (network() && !readPort) {
        m_error = networkPortError;
        return std::nullopt;
    }
    // Empty text gives none and a readable number gives itself; text that cannot be read is an
    // error in ESC/POS mode and falls back to the stored number otherwise.
    std::optional<int> ownNumber = own;
    if (!ownText.isEmpty() && !own) {
        // Hidden in PDF mode: like a hidden port, what cannot be read keeps the stored number.
        if (escpos()) {
            m_error = codeNumberError;
            return std::nullopt;
        }
        ownNumber = m_device.codePageNumber();
    }
    return m_device.copyWith({.name = name.trimmed(),
                              .host = host.trimmed(),
                              .port = readPort.value_or(m_device.port()),
                              .codePageNumber = ownNumber});
}

} // namespace norvan
