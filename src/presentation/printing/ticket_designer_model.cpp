/*
 * Holds the designer's working copies of the ticket designs, the kitchen template, the business
 * texts and the logo, and turns them into previews, test prints and one save. Edits change only
 * these copies and mark what was touched; `save` validates the marked designs, writes the
 * differences and clears the marks if that succeeds. `load` may run again at any time without
 * overwriting edited texts or a changed logo. Coroutines watch the model through a `QPointer` and
 * touch members after a wait only if it still exists.
 */
#include "presentation/printing/ticket_designer_model.h"

#include "data/printing/ticket_designs.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/instant.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "domain/ticket_design.h"
#include "presentation/printing/design_edits.h"
#include "presentation/printing/logo_file.h"
#include "presentation/prompts.h"
#include "services/printing/print_service.h"
#include "services/printing/ticket_layout.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <chrono>

namespace norvan {

namespace {

const QString designerSaveFailed = QStringLiteral("No se pudo guardar.");
const QString designerTestPrintFailed = QStringLiteral("No se pudo imprimir la prueba.");

// Text made only of spaces counts as empty, so "   " gives the fallback and " Bar " gives "Bar".
QString trimmedOr(const QString& text, const QString& fallback) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The template's entries a save may carry: booleans, integers and texts.
Json savableTemplate(const Json& comanda) {
    // Null, decimal, list and nested values are dropped: {"uppercase": true, "x": 1.5} is saved as
    // {"uppercase": true}.
    Json kept = Json::object();
    for (const auto& [key, value] : comanda.items()) {
        if (value.is_boolean() || value.is_number_integer() || value.is_string())
            kept[key] = value;
    }
    return kept;
}

// The factory used when the constructor is given none; each test print gets its own service from
// it.
std::unique_ptr<PosPrintService> ownPrintService(const PrintServiceOptions& options) {
    return std::make_unique<PosPrintService>(options);
}

} // namespace

const QString TicketDesignerModel::comandaKind = QStringLiteral("comanda");

const QStringList& TicketDesignerModel::documentKinds() {
    // The comanda is left out because its template lives in `m_comanda`, outside the `m_designs`
    // map that these kinds index.
    static const QStringList kinds{QStringLiteral("ticket"), QStringLiteral("preticket"),
                                   QStringLiteral("factura")};
    return kinds;
}

const QStringList& TicketDesignerModel::selectorKinds() {
    static const QStringList kinds = documentKinds() + QStringList{comandaKind};
    return kinds;
}

QString TicketDesignerModel::kindLabel(const QString& kind) {
    return kind == comandaKind ? QStringLiteral("Comanda") : ticketDesignLabel(kind);
}

const QList<DesignerBusinessField>& TicketDesignerModel::businessFields() {
    static const QList<DesignerBusinessField> fields{
        {QStringLiteral("businessName"), QStringLiteral("Nombre comercial · {negocio}"), 80},
        {QStringLiteral("businessTaxId"), QStringLiteral("NIF · {nif}"), 30},
        {QStringLiteral("businessAddress"), QStringLiteral("Dirección · {direccion}"), 120},
        {QStringLiteral("businessPhone"), QStringLiteral("Teléfono · {telefono}"), 30},
        {QStringLiteral("businessFooter"), QStringLiteral("Mensaje de pie general · {pie}"), 200},
    };
    return fields;
}

QDateTime TicketDesignerModel::previewMoment(const QDateTime& now, int weekday, int hour) {
    const QDateTime local = now.toLocalTime();
    // Stays within the Monday-to-Sunday week of `now`. On a Wednesday (3), weekday 6 adds 3 days
    // and gives Saturday, while weekday 1 subtracts 2 and gives Monday. The minute is fixed at 30,
    // so hour 14 gives 14:30.
    const QDate day = local.date().addDays(weekday - local.date().dayOfWeek());
    return QDateTime(day, QTime(hour, 30), Qt::LocalTime);
}

QString TicketDesignerModel::comandaSample(const Json& comanda, const QDateTime& now) {
    using design_edits::isOn;
    const bool upper = isOn(comanda, "uppercase");
    // Capitals apply to item names only; notes and headings keep their case.
    const auto item = [upper](const QString& name) { return upper ? name.toUpper() : name; };
    QStringList lines{QStringLiteral("Mesa 4")};
    if (isOn(comanda, "showGuests"))
        lines.append(QStringLiteral("Comensales: 3"));
    lines.append(QStringLiteral("NOTAS DE LA CUENTA: Cliente habitual"));
    if (isOn(comanda, "showWaiter"))
        lines.append(QStringLiteral("Empleado: Brisela"));
    if (isOn(comanda, "showTime"))
        lines.append(formatLocalDateTime(instantText(now)));
    // The 6 matches the lines below: 3 + 2 + 1. Changing a sample quantity means changing this
    // text too.
    if (isOn(comanda, "showItemCount"))
        lines.append(QStringLiteral("Barra: 6 artículos"));
    lines.append(QStringLiteral("PASE 0 · BEBIDAS"));
    lines.append(QStringLiteral("3 x ") + item(QStringLiteral("Caña")));
    lines.append(QStringLiteral("  NOTA: Sin espuma"));
    lines.append(QStringLiteral("2 x ") + item(QStringLiteral("Agua mineral")));
    lines.append(QStringLiteral("1 x ") + item(QStringLiteral("Ración de calamares")));
    return lines.join(QLatin1Char('\n'));
}

TicketDesignerModel::TicketDesignerModel(PosStore& store, Prompts& prompts, PrintServices services,
                                         QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts),
      m_services(services ? std::move(services) : PrintServices(ownPrintService)) {
    // The working copies come from the options the store already holds.
    for (const QString& kind : documentKinds())
        m_designs.insert(kind, TicketDesigns(store).ticketDesign(kind));
    m_comanda = TpvOperations(store).tpvTemplate(comandaKind);
    // Every known key gets an empty text now, because `typeBusiness` ignores keys missing from the
    // map; the stored values arrive with `load`.
    for (const DesignerBusinessField& field : businessFields())
        m_business.insert(field.key, QString());
    const QDateTime now = store.timeSource()().toLocalTime();
    m_previewWeekday = now.date().dayOfWeek();
    m_previewHour = now.time().hour();
}

TicketDesignerModel::~TicketDesignerModel() = default;

const Json& TicketDesignerModel::design(const QString& kind) const {
    // Returned by reference for a kind without a design, the comanda included, so it must outlive
    // the call; hence the static.
    static const Json none = Json::object();
    const auto found = m_designs.constFind(kind);
    return found == m_designs.cend() ? none : *found;
}

bool TicketDesignerModel::unsaved() const {
    return !m_changedKinds.isEmpty() || m_logoChanged || m_businessChanged;
}

int TicketDesignerModel::width() const {
    // The ticket printer's stored width wins over the design's. Without it an integer `width` in
    // the design is used, and a missing or non-integer one gives 80.
    if (m_ticketPrinterWidth)
        return *m_ticketPrinterWidth;
    const Json width = d().value("width", Json());
    return width.is_number_integer() ? width.get<int>() : 80;
}

Json TicketDesignerModel::businessValues() const {
    Json values = Json::object();
    // Name, tax id and footer get sample text when blank so the preview has something in their
    // place; address and phone may stay empty.
    values["business"] =
        trimmedOr(businessText(QStringLiteral("businessName")), QStringLiteral("Mi establecimiento"));
    values["businessTaxId"] =
        trimmedOr(businessText(QStringLiteral("businessTaxId")), QStringLiteral("FICTICIO"));
    values["businessAddress"] = businessText(QStringLiteral("businessAddress")).trimmed();
    values["businessPhone"] = businessText(QStringLiteral("businessPhone")).trimmed();
    values["businessFooter"] =
        trimmedOr(businessText(QStringLiteral("businessFooter")), QStringLiteral("Gracias por su visita"));
    return values;
}

QString TicketDesignerModel::comandaSample() const {
    return comandaSample(m_comanda, m_store.timeSource()());
}

QDateTime TicketDesignerModel::previewMoment() const {
    return previewMoment(m_store.timeSource()(), m_previewWeekday, m_previewHour);
}

QList<TicketBlock> TicketDesignerModel::previewBlocks() const {
    return TicketLayout::sample(m_selectedKind, d(), businessValues(), m_logo.has_value(), previewMoment());
}

void TicketDesignerModel::load() {
    // Announces the loading state for a repeated load or a retry after an error. If the model
    // already shows loading without an error, nothing has changed and no signal is sent.
    if (!m_loading || m_loadError) {
        m_loading = true;
        m_loadError.reset();
        Q_EMIT changed();
    }
    try {
        for (const DesignerBusinessField& field : businessFields()) {
            const QString stored = m_store.setting(field.key);
            // A text the user has edited is kept, even when the store holds another value; the
            // logo gets the same protection below.
            if (!m_editedBusinessKeys.contains(field.key))
                m_business.insert(field.key, stored);
        }
        const std::optional<QByteArray> logo = TicketDesigns(m_store).ticketLogo();
        const QString width = m_store.setting(QStringLiteral("printer_width_ticket"));
        if (!m_logoChanged)
            m_logo = logo;
        // No stored width leaves the choice to the design; "58" gives 58 and any other text gives
        // 80.
        if (width.isEmpty())
            m_ticketPrinterWidth.reset();
        else
            m_ticketPrinterWidth = width == QLatin1String("58") ? 58 : 80;
    } catch (const PosException& refusal) {
        // Business texts read before the failure stay in the working copy; loading still ends
        // below, with the error set.
        m_loadError = refusal.message();
    } catch (...) {
        m_loadError = QStringLiteral("No se pudieron leer los datos del diseño.");
    }
    m_loading = false;
    Q_EMIT changed();
}

void TicketDesignerModel::selectKind(const QString& kind) {
    if (!selectorKinds().contains(kind))
        return;
    m_selectedKind = kind;
    // The revision moves whenever the edited content is swapped or rebuilt as a whole, here and in
    // `restructure`, `copyTo` and `factoryReset`. Plain edits through `change` leave it alone.
    ++m_editorRevision;
    Q_EMIT changed();
}

// Gives the working copy itself, not a duplicate, so an edit applied to it takes effect directly.
// The reference should not be kept past the edit, since later changes to the map can invalidate
// it.
Json& TicketDesignerModel::target() {
    return comandaSelected() ? m_comanda : m_designs[m_selectedKind];
}

void TicketDesignerModel::markSelected() {
    // Each kind is listed once however many edits it gets, so `writeChanges` handles it once.
    if (!m_changedKinds.contains(m_selectedKind))
        m_changedKinds.append(m_selectedKind);
}

void TicketDesignerModel::change(const Edit& edit) {
    edit(target());
    markSelected();
    Q_EMIT changed();
}

// Same steps as `change`, plus a new editor revision, for edits that alter more than the value
// being typed.
void TicketDesignerModel::restructure(const Edit& edit) {
    edit(target());
    markSelected();
    ++m_editorRevision;
    Q_EMIT changed();
}

void TicketDesignerModel::typeBusiness(const QString& key, const QString& text) {
    if (!m_business.contains(key))
        return;
    m_business.insert(key, text);
    m_businessChanged = true;
    // Remembered per key so that a later `load` refreshes the other fields but not this one.
    m_editedBusinessKeys.insert(key);
    Q_EMIT changed();
}

void TicketDesignerModel::removeLogo() {
    m_logo.reset();
    // The flag is what tells a removed logo from an untouched one: an empty `m_logo` with the flag
    // set goes to the save as a change.
    m_logoChanged = true;
    Q_EMIT changed();
}

void TicketDesignerModel::setPreviewWeekday(int weekday) {
    // Follows Qt's numbering, 1 for Monday to 7 for Sunday; anything else is ignored without a
    // signal.
    if (weekday < 1 || weekday > 7)
        return;
    m_previewWeekday = weekday;
    Q_EMIT changed();
}

void TicketDesignerModel::setPreviewHour(int hour) {
    if (hour < 0 || hour > 23)
        return;
    m_previewHour = hour;
    Q_EMIT changed();
}

void TicketDesignerModel::show(const QString& text, bool failed) {
    Q_EMIT notice(text, failed);
}

// True means the caller must stay on the page; the user has then already been told why.
bool TicketDesignerModel::refuseLeaveWhileSaving() {
    if (!m_saving)
        return false;
    show(QStringLiteral("Espera a que termine el guardado."));
    return true;
}

// Checks every changed design before writing any, so a refusal in the second leaves the first
// unwritten as well. Throws on failure and leaves the change marks to `save`.
void TicketDesignerModel::writeChanges() {
    for (const QString& kind : m_changedKinds) {
        if (kind == comandaKind)
            continue;
        try {
            // Called for its exception only; the normalized result is not used.
            normalizeTicketDesign(kind, m_designs.value(kind));
        } catch (const PosException& refusal) {
            // Brings the refused document into view, so the user sees the one the message names.
            // If it is already selected, the editor revision stays as it is.
            if (m_selectedKind != kind) {
                m_selectedKind = kind;
                ++m_editorRevision;
            }
            throw PosException(kindLabel(kind) + QStringLiteral(": ") + refusal.message());
        }
    }
    DesignerChanges changes;
    for (const DesignerBusinessField& field : businessFields()) {
        // Compared after trimming, so "Bar " over a stored "Bar" is not a change. Only fields that
        // differ are sent.
        const QString text = businessText(field.key).trimmed();
        if (text != m_store.setting(field.key))
            changes.business.append({field.key, text});
    }
    for (const QString& kind : m_changedKinds) {
        if (kind != comandaKind)
            changes.designs[kind.toStdString()] = m_designs.value(kind);
    }
    if (m_changedKinds.contains(comandaKind))
        changes.comanda = savableTemplate(m_comanda);
    // The flag travels with the logo because an empty logo alone would not say whether it was
    // removed.
    changes.logoChanged = m_logoChanged;
    changes.logo = m_logo;
    TicketDesigns(m_store).saveDesignerChanges(changes);
}

QCoro::Task<void> TicketDesignerModel::save() {
    if (!maySave())
        co_return;
    m_saving = true;
    Q_EMIT changed();
    const QPointer<TicketDesignerModel> self(this);
    // One turn of the event loop: the busy page is drawn and a back pressed now is told to wait.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The page may have been destroyed during that turn; nothing has been written yet, so leaving
    // here saves nothing.
    if (!self)
        co_return;
    std::optional<QString> failure;
    try {
        writeChanges();
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = designerSaveFailed;
    }
    // The marks go only after a successful write; a failure keeps them, and with them the edits
    // for another try. No wait lies between the write and this point, so no edit made meanwhile
    // can lose its mark.
    if (!failure) {
        m_changedKinds.clear();
        m_logoChanged = false;
        m_businessChanged = false;
    }
    m_saving = false;
    Q_EMIT changed();
    if (failure)
        show(*failure, true);
    else
        show(QStringLiteral("Diseños guardados."));
}

QCoro::Task<void> TicketDesignerModel::testPrint() {
    if (m_testPrinting || !mayTestPrint())
        co_return;
    // A document sample is printed from the store and the kind, not from the working copy, so
    // unsaved edits would be missing from the paper.
    if (unsaved()) {
        show(QStringLiteral("Guarda antes los cambios para imprimir la prueba."), true);
        co_return;
    }
    m_testPrinting = true;
    Q_EMIT changed();
    const QPointer<TicketDesignerModel> self(this);
    // The print can outlast the model, so what it needs is taken into locals first: the store, the
    // kind, the service and both results. No member is read between the wait and the `self` check.
    PosStore& store = m_store;
    const QString kind = m_selectedKind;
    PrintServiceOptions options;
    if (kind == comandaKind)
        options.demoOnly = store.session().publicDemo;
    std::unique_ptr<PosPrintService> service = m_services(options);
    const QString title = QStringLiteral("COMANDA · BARRA");
    const QString banner = TicketLayout::testPrintBanner();
    // The test banner stands above and below the sample, so both ends of the paper show that it is
    // not a real order.
    const QString sample = banner + QLatin1Char('\n') + comandaSample() + QLatin1Char('\n') + banner;
    std::optional<QString> failure;
    bool printed = false;
    try {
        if (kind == comandaKind) {
            const DesignedPrint result = co_await service->printTextWidth(title, sample);
            printed = result.printed;
        } else {
            const DesignedPrint result = co_await service->printDesignSample(store, kind);
            printed = result.printed;
        }
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = designerTestPrintFailed;
    }
    if (!self)
        co_return;
    m_testPrinting = false;
    Q_EMIT changed();
    // Three endings: an exception gives an error notice, a true `printed` the delivered sentence,
    // and a false one without an exception counts as cancelled.
    if (failure)
        show(*failure, true);
    else if (printed)
        show(platformSentence(PlatformSentence::designerTestDelivered));
    else
        show(QStringLiteral("Impresión cancelada."));
}

QCoro::Task<void> TicketDesignerModel::pickLogo() {
    const QPointer<TicketDesignerModel> self(this);
    FileRequest request;
    request.title = QStringLiteral("Logo de los tickets");
    request.types = {FileTypeGroup{QStringLiteral("Imagen"),
                                   {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}}};
    const std::optional<QStringList> chosen = co_await m_prompts.openFile(std::move(request));
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString path = chosen->first();
    const LogoFile file = co_await readLogoFileOnWorker(path);
    // The second wait needs its own check, since the model can also go while the worker reads the
    // file.
    if (!self)
        co_return;
    if (!file.bytes) {
        show(file.refusal, true);
        co_return;
    }
    m_logo = file.bytes;
    m_logoChanged = true;
    // A new logo switches `showLogo` on in the selected document, so it appears there at once. The
    // kind is read after both waits, so it is the one selected now. With the comanda selected only
    // the logo changes.
    if (!comandaSelected()) {
        m_designs[m_selectedKind]["showLogo"] = true;
        markSelected();
    }
    Q_EMIT changed();
}

QCoro::Task<void> TicketDesignerModel::copyTo(QString targetKind) {
    if (comandaSelected() || !documentKinds().contains(targetKind) || targetKind == m_selectedKind)
        co_return;
    const QPointer<TicketDesignerModel> self(this);
    const QString source = m_selectedKind;
    ConfirmRequest request;
    request.title = QStringLiteral("Copiar diseño");
    request.text = QStringLiteral("La ") + kindLabel(targetKind).toLower() +
                   QStringLiteral(" tendrá la misma cabecera, logo, formato, pie y QR que este documento.");
    request.yesLabel = QStringLiteral("Copiar");
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    // The question named the document selected when it was asked. If the selection has moved
    // since, a "yes" no longer fits what is on screen, and nothing is copied.
    if (!self || !confirmed || m_selectedKind != source)
        co_return;
    // The source is taken as a copy, so creating or changing the target entry in the same map
    // cannot disturb it.
    design_edits::copyFormat(m_designs.value(source), m_designs[targetKind]);
    // `markSelected` would mark the source; the target is the one that changed.
    if (!m_changedKinds.contains(targetKind))
        m_changedKinds.append(targetKind);
    ++m_editorRevision;
    Q_EMIT changed();
}

QCoro::Task<void> TicketDesignerModel::factoryReset() {
    if (comandaSelected())
        co_return;
    const QPointer<TicketDesignerModel> self(this);
    const QString kind = m_selectedKind;
    ConfirmRequest request;
    request.title = QStringLiteral("Diseño de fábrica");
    request.text = QStringLiteral("Se vuelve al diseño inicial de este documento al guardar.");
    request.yesLabel = QStringLiteral("Volver al de fábrica");
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    if (!self || !confirmed || m_selectedKind != kind)
        co_return;
    // Replaces the working copy only, and the store keeps the old design until `save`. Going
    // through text builds an independent value from the defaults. `restructure` runs the edit
    // before returning, so capturing `kind` by reference is enough.
    restructure([&kind](Json& design) { design = Json::parse(ticketDesignDefaults(kind).dump()); });
}

} // namespace norvan
