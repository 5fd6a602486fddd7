#pragma once

#include "services/printing/escpos_paper.h"
#include "services/printing/mono_bitmap.h"
#include "services/printing/ticket_block.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class EscPosWriter;

// The complete ESC/POS bytes of one print for one printer: a designed document, a preparation
// ticket or the printer's test page. Each call starts from a fresh writer.
class EscPosRenderer {
public:
    explicit EscPosRenderer(EscPosPaper paper) : m_paper(std::move(paper)) {}

    const EscPosPaper& paper() const { return m_paper; }

    // Copies are limited to 1..5; the drawer pulse, when asked for, comes after the last cut.
    QByteArray designed(const QList<TicketBlock>& blocks, int copies, bool pulseDrawer, int drawerOffMs,
                        int drawerOnMs, int drawerPin, const std::optional<MonoBitmap>& logo) const;
    // A kitchen or bar ticket: a title and lines separated by line feeds, styled line by line.
    QByteArray comanda(const QString& title, const QString& text, int copies) const;
    // A report or a voucher: the same lines in the plain style of a receipt, no emphasis.
    QByteArray report(const QString& title, const QString& text, int copies) const;
    QByteArray testPage(const QString& connectionLabel, bool hasDrawer, const std::optional<MonoBitmap>& logo,
                        const QString& name) const;

    // The printed lines of a row block at a width in characters.
    static QStringList rowLines(const TicketBlock& block, int width);
    // Characters of a line in a letter size on this paper.
    int charactersPerLine(const QString& size) const;

private:
    struct Size {
        int characters;
        bool small;
        int widthFactor;
        int heightFactor;
    };

    Size sizeOf(const QString& size) const;
    void style(EscPosWriter& writer, const QString& size, bool bold) const;
    void band(EscPosWriter& writer) const;
    // The small legend of a print that is not a document (and the training band).
    void internalHead(EscPosWriter& writer) const;
    void notice(EscPosWriter& writer) const;
    void block(EscPosWriter& writer, const TicketBlock& block, const std::optional<MonoBitmap>& logo) const;
    int qrModule() const { return m_paper.width == 58 ? 4 : 6; }

    EscPosPaper m_paper;
};

} // namespace norvan
