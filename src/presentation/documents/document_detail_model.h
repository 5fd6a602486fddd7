#pragma once

#include "data/documents/document_detail.h"
#include "presentation/documents/document_history_model.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <optional>

namespace norvan {

class PosStore;

// One row of a section of the document page.
struct DetailItem {
    enum class Kind { pair, line, text, smallText, link, tags, divider, button };
    Kind kind = Kind::pair;
    QString label; // pair: left; line: name; link, button: title; text: the text
    QString value; // pair: right; line: the second line; link: subtitle
    bool bold = false;
    QString key;  // element name, empty when none
    QString id;   // link, button: the document it opens
    QString icon; // link, button: the document type of its icon
    QColor color; // link: icon colour
    QList<DocumentTag> tags;
    QString quantity, unit, total; // line
};

struct DetailSection {
    QString title;
    QString key;
    QList<DetailItem> items;
};

// The sections of a receipt or refund, and of an invoice or delivery note.
QList<DetailSection> receiptSections(const DocumentDetail& detail);
QList<DetailSection> invoiceSections(const DocumentDetail& detail);
QList<DetailSection> detailSections(const DocumentDetail& detail);

// The document page's state without widgets: the loaded detail, the error and the busy flag. A
// load overtaken by a later one, or read under another session, changes nothing.
class DocumentDetailModel : public QObject {
    Q_OBJECT

public:
    DocumentDetailModel(PosStore& store, QString documentId, QObject* parent = nullptr);

    const QString& documentId() const { return m_id; }
    const std::optional<DocumentDetail>& detail() const { return m_detail; }
    const std::optional<QString>& error() const { return m_error; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    quint64 sequence() const { return m_sequence; }
    // "Documento" until loaded, then the number.
    QString title() const;

    void load();
    void accessChanged();

Q_SIGNALS:
    void stateChanged();

private:
    PosStore& m_store;
    QString m_id;
    std::optional<DocumentDetail> m_detail;
    std::optional<QString> m_error;
    bool m_busy = false;
    quint64 m_sequence = 0;
};

} // namespace norvan
