#pragma once

#include "domain/json.h"
#include "services/printing/ticket_block.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class PosPrintService;
class PosStore;
class Prompts;
struct PrintServiceOptions;

// One of the five business texts the documents print, with the store's limit.
struct DesignerBusinessField {
    QString key;
    QString label;
    int maximum = 0;
};

// The ticket designer without widgets: the working designs of the three documents and the
// preparation-ticket template, the business texts and the logo, all held until one save writes
// them; the preview's sample data; the test print of what is stored. Every edit of a section goes
// through `change` or `restructure`, which mark the kind shown as changed.
class TicketDesignerModel : public QObject {
    Q_OBJECT

public:
    // Makes the page's own print service for one test print; tests give fakes.
    using PrintServices = std::function<std::unique_ptr<PosPrintService>(const PrintServiceOptions& options)>;
    using Edit = std::function<void(Json& target)>;

    static const QString comandaKind;
    // "ticket", "preticket", "factura".
    static const QStringList& documentKinds();
    // The selector's order: the documents, then "comanda".
    static const QStringList& selectorKinds();
    // "Ticket", "Pre-cuenta", "Factura" or "Comanda".
    static QString kindLabel(const QString& kind);
    static const QList<DesignerBusinessField>& businessFields();
    // The moment the preview shows: this week's `weekday` (1 Monday … 7 Sunday) at `hour`:30.
    static QDateTime previewMoment(const QDateTime& now, int weekday, int hour);
    // The fictitious preparation ticket of a template, its time at `now`.
    static QString comandaSample(const Json& comanda, const QDateTime& now);

    TicketDesignerModel(PosStore& store, Prompts& prompts, PrintServices services = {},
                        QObject* parent = nullptr);
    ~TicketDesignerModel() override;

    const QString& selectedKind() const { return m_selectedKind; }
    bool comandaSelected() const { return m_selectedKind == comandaKind; }
    const Json& design(const QString& kind) const;
    // The design shown; only while a document is selected.
    const Json& d() const { return design(m_selectedKind); }
    const Json& comanda() const { return m_comanda; }
    const QStringList& changedKinds() const { return m_changedKinds; }
    QString businessText(const QString& key) const { return m_business.value(key); }
    const QSet<QString>& editedBusinessKeys() const { return m_editedBusinessKeys; }
    const std::optional<QByteArray>& logo() const { return m_logo; }
    bool logoChanged() const { return m_logoChanged; }
    bool businessChanged() const { return m_businessChanged; }
    bool saving() const { return m_saving; }
    bool loading() const { return m_loading; }
    bool testPrinting() const { return m_testPrinting; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    std::optional<int> ticketPrinterWidth() const { return m_ticketPrinterWidth; }
    int editorRevision() const { return m_editorRevision; }
    int previewWeekday() const { return m_previewWeekday; }
    int previewHour() const { return m_previewHour; }

    bool unsaved() const;
    // The paper of the preview: the ticket printer's when set, else the design's, else 80.
    int width() const;
    // The business map of the preview, with its fictitious stand-ins for blank texts.
    Json businessValues() const;
    QString comandaSample() const;
    QDateTime previewMoment() const;
    // The sample blocks of the document shown.
    QList<TicketBlock> previewBlocks() const;
    bool maySave() const { return !m_saving && !m_loading && !m_loadError; }
    bool mayTestPrint() const { return maySave() && !m_testPrinting; }

    // Reads the business texts, the logo and the ticket printer's paper. Typed texts stay.
    void load();
    void selectKind(const QString& kind);
    // Runs the edit on the design shown (the template for "comanda") and marks the kind.
    void change(const Edit& edit);
    // `change`, then every text entry of the sections is made again from the design.
    void restructure(const Edit& edit);
    // A keystroke in a business entry; the load never overwrites it afterwards.
    void typeBusiness(const QString& key, const QString& text);
    void removeLogo();
    void setPreviewWeekday(int weekday);
    void setPreviewHour(int hour);

    QCoro::Task<void> save();
    QCoro::Task<void> testPrint();
    QCoro::Task<void> pickLogo();
    QCoro::Task<void> copyTo(QString target);
    QCoro::Task<void> factoryReset();

    // Whether the page may go without asking.
    bool mayLeave() const { return !unsaved() && !m_saving; }
    // While a save runs a leave is answered with a wait; true when it was.
    bool refuseLeaveWhileSaving();
    void show(const QString& text, bool failed = false);

Q_SIGNALS:
    // Any state update; the page redraws what shows it.
    void changed();
    void notice(const QString& text, bool failed);

private:
    Json& target();
    void markSelected();
    // Validates, composes and writes; the message on success.
    void writeChanges();

    PosStore& m_store;
    Prompts& m_prompts;
    PrintServices m_services;
    QString m_selectedKind = QStringLiteral("ticket");
    QHash<QString, Json> m_designs;
    Json m_comanda;
    QStringList m_changedKinds;
    QHash<QString, QString> m_business;
    QSet<QString> m_editedBusinessKeys;
    std::optional<QByteArray> m_logo;
    bool m_logoChanged = false;
    bool m_saving = false;
    bool m_businessChanged = false;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    std::optional<int> m_ticketPrinterWidth;
    int m_editorRevision = 0;
    int m_previewWeekday = 1;
    int m_previewHour = 0;
    bool m_testPrinting = false;
};

} // namespace norvan
