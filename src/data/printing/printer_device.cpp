/*
 * Holds one printer's settings as a value: reads them from stored JSON, writes them back, and
 * derives changed copies and display texts. Reading fills gaps and odd values with defaults but
 * checks few ranges, so an out-of-range port or copy count passes through here and is refused by
 * PrinterOperations::checkPrinter on saving. The constructor settles columns and dots from the
 * width, and the other methods rely on those being plain numbers. Nothing here alters an existing
 * object: copyWith and forOrigin return new ones.
 */
#include "data/printing/printer_device.h"

#include "domain/json_fields.h"
#include "domain/platform_sentences.h"

namespace norvan {

namespace {

// A stored whole number that fits an int; anything else reads as absent.
std::optional<int> storedInt(const Json& config, const char* key) {
    const Json* value = jsonField(config, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // A double holds each int exactly, so integers and whole decimals can share the range check
    // below. 80 and 80.0 both give 80, while 80.5 and 3000000000 read as absent.
    double number = 0;
    // Signed and unsigned integers are read by their own type: a huge unsigned value taken as
    // int64 would turn negative and could slip into range.
    if (value->is_number_integer()) {
        if (value->is_number_unsigned())
            number = static_cast<double>(value->get<std::uint64_t>());
        else
            number = static_cast<double>(value->get<std::int64_t>());
    } else {
        number = value->get<double>();
        if (number != std::floor(number))
            return std::nullopt;
    }
    // The range test has to come before the cast, because converting a double that does not fit an
    // int is undefined behaviour.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// The fallback covers a missing or non-text value. An empty stored text is returned as it is, so
// an empty code page does not become cp858.
QString storedText(const Json& config, const char* key, const QString& fallback = {}) {
    const Json* value = jsonField(config, key);
    return value && value->is_string() ? toQString(value->get<std::string>()) : fallback;
}

// Needs a real JSON boolean: the number 1 and the text "true" both read as false.
bool storedTrue(const Json& config, const char* key) {
    const Json* value = jsonField(config, key);
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// Columns and dots left unset are resolved here from the width, so 58 gives 32 and 384, and any
// other width 48 and 576. Values that are given are kept unchecked.
PrinterDevice::PrinterDevice(QString id, QString name, QString host, int port, bool drawer, Options options)
    : m_id(std::move(id)), m_name(std::move(name)), m_mode(std::move(options.mode)),
      m_connection(std::move(options.connection)), m_host(std::move(host)), m_port(port),
      m_windowsName(std::move(options.windowsName)), m_width(options.width),
      m_columns(options.columns.value_or(defaultColumns(options.width))),
      m_dots(options.dots.value_or(defaultDots(options.width))), m_codePage(std::move(options.codePage)),
      m_codePageNumber(options.codePageNumber), m_cut(std::move(options.cut)), m_beep(options.beep),
      m_comanderoBeep(options.comanderoBeep), m_drawer(drawer), m_drawerPin(options.drawerPin),
      m_drawerOnMs(options.drawerOnMs), m_drawerOffMs(options.drawerOffMs), m_copies(options.copies) {}

PrinterDevice PrinterDevice::fromConfig(const Json& config) {
    const Json* id = jsonField(config, "id");
    // An absent optional does not equal 58, so a missing width, a wrong type and an unsupported
    // width such as 57 all end as 80.
    const int width = storedInt(config, "width") == 58 ? 58 : 80;
    Options options;
    // An unknown mode falls back to escpos and an unknown connection to network. The two are read
    // independently, so the pair pdf and network can come out of here; checkPrinter refuses it.
    options.mode =
        storedText(config, "mode") == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("escpos");
    options.connection = storedText(config, "connection") == QLatin1String("windows")
                             ? QStringLiteral("windows")
                             : QStringLiteral("network");
    options.windowsName = storedText(config, "windowsName");
    options.width = width;
    // Defaults follow the width settled above: a 58 mm row without columns gets 32, while one that
    // stores 42 keeps 42.
    options.columns = storedInt(config, "columns").value_or(defaultColumns(width));
    options.dots = storedInt(config, "dots").value_or(defaultDots(width));
    options.codePage = storedText(config, "codePage", QStringLiteral("cp858"));
    // Stays none when absent, unlike its neighbours. The null that toJson writes for it also reads
    // back as none.
    options.codePageNumber = storedInt(config, "codePageNumber");
    options.cut = storedText(config, "cut", QStringLiteral("parcial"));
    options.beep = storedTrue(config, "beep");
    options.comanderoBeep = storedTrue(config, "comanderoBeep");
    options.drawerPin = storedInt(config, "drawerPin") == 5 ? 5 : 2;
    options.drawerOnMs = storedInt(config, "drawerOnMs").value_or(100);
    options.drawerOffMs = storedInt(config, "drawerOffMs").value_or(200);
    options.copies = storedInt(config, "copies").value_or(1);
    // An id that is not text is taken in its text form. A missing one becomes an empty id, which
    // savePrinterDevice treats as a new printer.
    return PrinterDevice(id ? jsonTextForm(*id) : QString(), storedText(config, "name"),
                         storedText(config, "host"), storedInt(config, "port").value_or(9100),
                         storedTrue(config, "drawer"), std::move(options));
}

// The id and name are left out because the row keeps them in its own columns; deviceOfRow joins
// them again before calling fromConfig. Columns and dots are written as resolved numbers, so a
// later change of the defaults does not reach saved printers.
Json PrinterDevice::toJson() const {
    Json data = Json::object();
    data["mode"] = m_mode;
    data["connection"] = m_connection;
    data["host"] = m_host;
    data["port"] = m_port;
    data["windowsName"] = m_windowsName;
    data["width"] = m_width;
    data["columns"] = m_columns;
    data["dots"] = m_dots;
    data["codePage"] = m_codePage;
    data["codePageNumber"] = m_codePageNumber ? Json(*m_codePageNumber) : Json(nullptr);
    data["cut"] = m_cut;
    data["beep"] = m_beep;
    data["comanderoBeep"] = m_comanderoBeep;
    data["drawer"] = m_drawer;
    data["drawerPin"] = m_drawerPin;
    data["drawerOnMs"] = m_drawerOnMs;
    data["drawerOffMs"] = m_drawerOffMs;
    data["copies"] = m_copies;
    return data;
}

PrinterDevice PrinterDevice::copyWith(const Changes& changes) const {
    const int width = changes.width.value_or(m_width);
    // A new width brings its own geometry unless the caller gives one.
    const bool widthChanged = width != m_width;
    Options options;
    options.mode = changes.mode.value_or(m_mode);
    options.connection = changes.connection.value_or(m_connection);
    options.windowsName = changes.windowsName.value_or(m_windowsName);
    options.width = width;
    // With 42 columns stored at 80 mm, changing the width to 58 gives 32 and 384 dots, but passing
    // width 80 again counts as no change and keeps 42.
    options.columns = changes.columns.value_or(widthChanged ? defaultColumns(width) : m_columns);
    options.dots = changes.dots.value_or(widthChanged ? defaultDots(width) : m_dots);
    options.codePage = changes.codePage.value_or(m_codePage);
    // Unwraps the outer optional alone: unset keeps the current number, and a set outer with an
    // empty inner yields none.
    options.codePageNumber = changes.codePageNumber.value_or(m_codePageNumber);
    options.cut = changes.cut.value_or(m_cut);
    options.beep = changes.beep.value_or(m_beep);
    options.comanderoBeep = changes.comanderoBeep.value_or(m_comanderoBeep);
    options.drawerPin = changes.drawerPin.value_or(m_drawerPin);
    options.drawerOnMs = changes.drawerOnMs.value_or(m_drawerOnMs);
    options.drawerOffMs = m_drawerOffMs;
    options.copies = changes.copies.value_or(m_copies);
    return PrinterDevice(m_id, changes.name.value_or(m_name), changes.host.value_or(m_host),
                         changes.port.value_or(m_port), changes.drawer.value_or(m_drawer),
                         std::move(options));
}

// Folds both beep settings into the copy's beep, so the code that prints needs to look at beep()
// alone. With beep off and comanderoBeep on, a handheld's job beeps and a terminal's does not. Do
// not save the copy: toJson would store the folded beep as the printer's own setting.
PrinterDevice PrinterDevice::forOrigin(bool fromHandheld) const {
    PrinterDevice copy = *this;
    copy.m_beep = m_beep || (fromHandheld && m_comanderoBeep);
    return copy;
}

QString PrinterDevice::connectionLabel() const {
    if (network())
        return QStringLiteral("Red · ") + m_host + QLatin1Char(':') + QString::number(m_port);
    return platformSentence(PlatformSentence::systemConnection) + QStringLiteral(" · ") +
           (m_windowsName.isEmpty() ? QStringLiteral("sin elegir") : m_windowsName);
}

// Also the detail savePrinterDevice writes to the audit, so a wording change shows there too. A
// network printer with a drawer reads like "ESC/POS · Red · host:9100 · 80 mm · cajón (pin 2)".
QString PrinterDevice::summary() const {
    QString text = (m_mode == QLatin1String("escpos") ? QStringLiteral("ESC/POS") : QStringLiteral("PDF")) +
                   QStringLiteral(" · ") + connectionLabel() + QStringLiteral(" · ") +
                   QString::number(m_width) + QStringLiteral(" mm");
    if (m_drawer)
        text += QStringLiteral(" · cajón (pin ") + QString::number(m_drawerPin) + QLatin1Char(')');
    return text;
}

} // namespace norvan
