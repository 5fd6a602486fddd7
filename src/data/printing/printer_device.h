#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// The fields of a printer that have a default; columns and dots default to those of the width.
struct PrinterDeviceOptions {
    QString mode = QStringLiteral("escpos");
    QString connection = QStringLiteral("network");
    QString windowsName;
    int width = 80;
    std::optional<int> columns;
    std::optional<int> dots;
    QString codePage = QStringLiteral("cp858");
    std::optional<int> codePageNumber;
    QString cut = QStringLiteral("parcial");
    bool beep = false;
    bool comanderoBeep = false;
    int drawerPin = 2;
    int drawerOnMs = 100;
    int drawerOffMs = 200;
    int copies = 1;
};

// What PrinterDevice::copyWith replaces; an unset member keeps the old value. The id and the
// drawer off time are always kept. codePageNumber holds an inner none to clear the number.
struct PrinterDeviceChanges {
    std::optional<QString> name{};
    std::optional<QString> mode{};
    std::optional<QString> connection{};
    std::optional<QString> host{};
    std::optional<int> port{};
    std::optional<QString> windowsName{};
    std::optional<int> width{};
    std::optional<int> columns{};
    std::optional<int> dots{};
    std::optional<QString> codePage{};
    std::optional<std::optional<int>> codePageNumber{};
    std::optional<QString> cut{};
    std::optional<bool> beep{};
    std::optional<bool> comanderoBeep{};
    std::optional<bool> drawer{};
    std::optional<int> drawerPin{};
    std::optional<int> drawerOnMs{};
    std::optional<int> copies{};
};

// One receipt printer: how it is reached (raw ESC/POS over TCP or a Windows queue, or PDF through
// a Windows printer), its paper and character geometry, code page, cut, beeps, drawer and copies.
// Stored as a catalogue configuration of kind "printer".
class PrinterDevice {
public:
    using Options = PrinterDeviceOptions;
    using Changes = PrinterDeviceChanges;

    PrinterDevice(QString id, QString name, QString host, int port, bool drawer, Options options = {});

    static int defaultColumns(int width) { return width == 58 ? 32 : 48; }
    static int defaultDots(int width) { return width == 58 ? 384 : 576; }

    // A catalogue configuration map (id, name and the keys of its data), read leniently: anything
    // missing or of another kind takes its default.
    static PrinterDevice fromConfig(const Json& config);
    // The 18-key data object of the stored row, in its fixed order.
    Json toJson() const;

    PrinterDevice copyWith(const Changes& changes) const;
    // The beep of one print: a handheld's print also beeps when the printer asks for it.
    PrinterDevice forOrigin(bool fromHandheld) const;

    bool network() const { return m_connection == QLatin1String("network"); }
    QString connectionLabel() const;
    QString summary() const;

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& mode() const { return m_mode; }
    const QString& connection() const { return m_connection; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const QString& windowsName() const { return m_windowsName; }
    int width() const { return m_width; }
    int columns() const { return m_columns; }
    int dots() const { return m_dots; }
    const QString& codePage() const { return m_codePage; }
    std::optional<int> codePageNumber() const { return m_codePageNumber; }
    const QString& cut() const { return m_cut; }
    bool beep() const { return m_beep; }
    bool comanderoBeep() const { return m_comanderoBeep; }
    bool drawer() const { return m_drawer; }
    int drawerPin() const { return m_drawerPin; }
    int drawerOnMs() const { return m_drawerOnMs; }
    int drawerOffMs() const { return m_drawerOffMs; }
    int copies() const { return m_copies; }

    bool operator==(const PrinterDevice&) const = default;

private:
    QString m_id;
    QString m_name;
    QString m_mode;
    QString m_connection;
    QString m_host;
    int m_port;
    QString m_windowsName;
    int m_width;
    int m_columns;
    int m_dots;
    QString m_codePage;
    std::optional<int> m_codePageNumber;
    QString m_cut;
    bool m_beep;
    bool m_comanderoBeep;
    bool m_drawer;
    int m_drawerPin;
    int m_drawerOnMs;
    int m_drawerOffMs;
    int m_copies;
};

} // namespace norvan
