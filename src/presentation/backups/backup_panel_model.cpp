/*
 * Keeps the state of the owner's backup page and runs its actions one at a time. Each settings
 * change, copy and restore step goes through run, which sets the busy mark, checks the actor,
 * awaits the action, turns an exception into the message and reloads from the store on success.
 * The changed signal tells the view to read the getters again. A restore passes through run twice,
 * once to describe the copy and once to replace the data, with the two prompts between them. Since
 * the model can be destroyed during any wait, coroutines test a QPointer to it before using
 * members again.
 */
#include "presentation/backups/backup_panel_model.h"

#include "data/backups/backup_browsing.h"
#include "data/backups/copy_validation.h"
#include "data/backups/restore_numbering.h"
#include "data/backups/verified_backups.h"
#include "data/backups/working_record_pruning.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace norvan {
namespace {

// What a chosen copy holds and its own highest numbers, read on a worker with its own connection.
struct Described {
    CopyDescription description;
    QMap<QString, qint64> copyMaxima;
    // True when recordedDigest finds nothing for the file; the confirmation request carries it on.
    bool withoutDigest = false;
    // Set when reading failed; it has to be tested before the other fields are used, as they may
    // be half filled.
    std::exception_ptr failure;
};

// The path is captured by value because the worker can outlive the caller's string.
QFuture<Described> describeOnWorker(const QString& path) {
    return QtConcurrent::run([path] {
        Described described;
        try {
            described.description = CopyValidation::describeCopy(path);
            described.copyMaxima = RestoreNumbering::copyNumberMaxima(path);
            described.withoutDigest = !recordedDigest(path);
        } catch (...) {
            // Carried as a value so that the original exception type is rethrown on the awaiting
            // side, where run tells a PosException from other failures.
            described.failure = std::current_exception();
        }
        return described;
    });
}

// The owner's PIN checked while its dialog stays open: the sentence of a refusal, else nothing.
QCoro::Task<QString> ownerPinRefusal(PosStore* store, QString pin) {
    // Losing the owner's session counts as a refusal too, since requireActor is inside the same
    // try. Exceptions other than PosException pass through to the caller.
    try {
        const Employee owner = store->requireActor(true);
        co_await store->verifyEmployeePin(owner.id, pin);
    } catch (const PosException& refused) {
        co_return refused.message();
    }
    co_return QString();
}

QString modifiedText(const QString& path) {
    // Written as UTC ISO text first, so that file times go through the same formatter as the times
    // kept in the settings.
    return formatLocalDateTime(QFileInfo(path).lastModified().toUTC().toString(Qt::ISODateWithMs));
}

BackupRow rowOf(const QString& path, const QString& label) {
    return BackupRow{path, label, BackupPanelModel::sizeText(QFileInfo(path).size())};
}

} // namespace

const QString BackupPanelModel::otherFailure =
    QStringLiteral("No se pudo completar. No se han eliminado tus copias.");

BackupPanelModel::BackupPanelModel(PosStore& store, Prompts& prompts, Restorer restore, CopyNow copyNow,
                                   QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_restore(std::move(restore)),
      m_copyNow(std::move(copyNow)) {}

QString BackupPanelModel::sizeText(qint64 bytes) {
    constexpr qint64 mebibyte = 1048576;
    // Kilobytes are rounded up, so a file of 1 byte shows "1 KB" and only an empty one "0 KB".
    // From 1048576 bytes on it is megabytes with one decimal: 1572864 gives "1,5 MB".
    if (bytes < mebibyte)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / double(mebibyte), 'f', 1)
               .replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" MB");
}

QString BackupPanelModel::preUpdateLabel(const QString& fileName) {
    // The version is whatever stands between the prefix and the date, and may itself contain
    // hyphens.
    static const QRegularExpression version(
        QStringLiteral("^norvan-actualizacion-(.+)-\\d{4}-\\d{2}-\\d{2}-"));
    static const QRegularExpression build(QStringLiteral("-(\\d+)\\z"));
    const QRegularExpressionMatch found = version.match(fileName);
    if (!found.hasMatch())
        return QStringLiteral("Antes de actualizar");
    QString name = found.captured(1);
    const QRegularExpressionMatch number = build.match(name);
    // A file name carries the build after a hyphen where the version uses a plus: "0.22.3-101" is
    // cut before "-101" and becomes "0.22.3+101". Without trailing digits after a hyphen the
    // captured text is kept as it is.
    if (number.hasMatch())
        name = name.left(number.capturedStart()) + QLatin1Char('+') + number.captured(1);
    return QStringLiteral("Antes de la ") + name;
}

const QList<int>& BackupPanelModel::retentionChoices() {
    static const QList<int> days{7, 14, 30, 90};
    return days;
}

const QList<int>& BackupPanelModel::workingDayStops() {
    static const QList<int> days{2, 3, 7, 14, 30, 60, 90, 180, 365};
    return days;
}

// The current value need not be a stop itself: from 10, more gives 14 and less gives 7. From 365
// there is nothing more, and from 2 nothing less.
std::optional<int> BackupPanelModel::nextWorkingDays(int days, bool more) {
    const QList<int>& stops = workingDayStops();
    if (more) {
        for (const int stop : stops) {
            if (stop > days)
                return stop;
        }
    } else {
        // Walked from the largest down, so the first smaller stop is also the nearest.
        for (auto stop = stops.crbegin(); stop != stops.crend(); ++stop) {
            if (*stop < days)
                return *stop;
        }
    }
    return std::nullopt;
}

void BackupPanelModel::load() {
    const QString folder = m_store.setting(QStringLiteral("backupFolder"));
    m_folderText = folder.isEmpty() ? QStringLiteral("copias, junto a la base del terminal") : folder;
    const QString last = m_store.setting(QStringLiteral("backupLastSuccess"));
    m_lastCopyText = last.isEmpty() ? QStringLiteral("Sin copia automática") : formatLocalDateTime(last);
    bool number = false;
    const int retention = m_store.setting(QStringLiteral("backupRetention")).toInt(&number);
    // A missing or non-numeric setting falls back to 14 days.
    m_retention = number ? retention : 14;
    m_workingDays = WorkingRecordPruning(m_store).days();
    // Each of the following reads has its own try, so that one failing folder or query leaves the
    // other lists filled. When the check itself fails, the copy is shown as overdue rather than up
    // to date.
    try {
        m_overdue = VerifiedBackups(m_store).backupOverdue();
    } catch (...) {
        m_overdue = true;
    }
    try {
        m_automatic = BackupBrowsing(m_store).automaticCopies();
    } catch (...) {
        // Emptied, so that rows of an earlier load don't stay on show after a failed read.
        m_automatic.clear();
    }
    try {
        m_upgrades = BackupBrowsing(m_store).upgradeCopies();
    } catch (...) {
        m_upgrades.clear();
    }
    try {
        m_imports = BackupBrowsing(m_store).importCopies();
    } catch (...) {
        m_imports.clear();
    }
    Q_EMIT changed();
}

QList<BackupRow> BackupPanelModel::automaticRows() const {
    QList<BackupRow> rows;
    // mid stops at the end of a shorter list, so fewer than ten copies need no special case.
    for (const QString& path : m_automatic.mid(0, 10))
        rows << rowOf(path, modifiedText(path));
    return rows;
}

QList<BackupRow> BackupPanelModel::upgradeRows() const {
    QList<BackupRow> rows;
    for (const QString& path : m_upgrades.mid(0, 10))
        rows << rowOf(path, preUpdateLabel(QFileInfo(path).fileName()) + QStringLiteral(" · ") +
                                modifiedText(path));
    return rows;
}

QList<BackupRow> BackupPanelModel::importRows() const {
    QList<BackupRow> rows;
    for (const QString& path : m_imports.mid(0, 10))
        rows << rowOf(path, QStringLiteral("Antes de importar · ") + modifiedText(path));
    return rows;
}

// Returns true only when the action finished without an exception; a call made while another runs
// returns false and leaves the message alone. The action is taken by value because its lambda
// holds the captures the inner coroutine uses, and it has to live until that coroutine ends.
QCoro::Task<bool> BackupPanelModel::run(Action action) {
    if (m_busy)
        co_return false;
    const QPointer<BackupPanelModel> self(this);
    m_busy = true;
    // Cleared before the action and not after, so that an action such as copyNow can leave its own
    // success message.
    m_message.clear();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        // Checked inside the try, so a missing permission becomes the message like any other
        // refusal, before the action has started.
        m_store.requireActor(true);
        co_await action();
    } catch (const PosException& refused) {
        failure = refused.message();
    } catch (...) {
        failure = otherFailure;
    }
    // The page may have been closed during the wait; from here on members are touched, so this
    // test must come first.
    if (!self)
        co_return false;
    if (failure)
        m_message = *failure;
    else if (m_store.isOpen())
        load(); // a restore hands the closed store to the restart: nothing to read again

    // Released after the reload, so the signal sent by load still finds the model busy. The second
    // signal shows the final state.
    m_busy = false;
    Q_EMIT changed();
    co_return !failure;
}

QCoro::Task<void> BackupPanelModel::chooseFolder() {
    // Tested here as well as in run, so that no folder dialog opens while another action is under
    // way.
    if (m_busy)
        co_return;
    const QPointer<BackupPanelModel> self(this);
    FileRequest request;
    request.title = QStringLiteral("Guardar copias aquí");
    request.folder = m_store.setting(QStringLiteral("backupFolder"));
    const std::optional<QString> folder = co_await m_prompts.chooseFolder(std::move(request));
    // A dismissed dialog leaves the stored folder unchanged.
    if (self && folder)
        co_await setFolder(*folder);
}

QCoro::Task<void> BackupPanelModel::setFolder(QString folder) {
    // The action captures the store and not the model, so it can finish after the model is gone;
    // the store has to outlive it.
    PosStore* store = &m_store;
    Action choose = [store, folder]() -> QCoro::Task<void> {
        store->setSetting(QStringLiteral("backupFolder"), folder);
        // The next check copies into the new folder the same day.
        store->setSetting(QStringLiteral("backupLastDay"), QString());
        co_return;
    };
    co_await run(std::move(choose));
}

QCoro::Task<void> BackupPanelModel::setRetention(int days) {
    PosStore* store = &m_store;
    Action keep = [store, days]() -> QCoro::Task<void> {
        store->setSetting(QStringLiteral("backupRetention"), QString::number(days));
        co_return;
    };
    co_await run(std::move(keep));
}

QCoro::Task<void> BackupPanelModel::setWorkingDays(int days) {
    PosStore* store = &m_store;
    Action keep = [store, days]() -> QCoro::Task<void> {
        // Checked inside the action, so that the refusal reaches the user as run's message. Both
        // ends, 2 and 365, are accepted.
        if (days < 2 || days > 365)
            throw PosException(QStringLiteral("Elige entre 2 y 365 días."));
        store->setSetting(QStringLiteral("workingRecordDays"), QString::number(days));
        co_return;
    };
    co_await run(std::move(keep));
}

QCoro::Task<void> BackupPanelModel::copyNow() {
    PosStore* store = &m_store;
    // Copied into the action, since m_copyNow disappears with the model.
    const CopyNow copier = m_copyNow;
    const QPointer<BackupPanelModel> self(this);
    Action copy = [store, copier, self]() -> QCoro::Task<void> {
        store->setSetting(QStringLiteral("backupLastDay"), QString());
        std::optional<QString> made;
        if (copier)
            made = co_await copier();
        // Having no copier and getting no path back both end in the second sentence. Neither is an
        // exception, so run counts it as success and reloads, which leaves this message in place.
        if (self)
            self->m_message = made ? QStringLiteral("Copia comprobada guardada: ") + *made
                                   : QStringLiteral("No disponible en memoria");
    };
    co_await run(std::move(copy));
}

QCoro::Task<void> BackupPanelModel::restore(QString path) {
    const QPointer<BackupPanelModel> self(this);
    PosStore* store = &m_store;
    // An action returns nothing, so the description comes back through this holder, owned jointly
    // by this coroutine and the lambda. It stays empty if the action fails.
    auto described = std::make_shared<std::optional<std::pair<Described, QList<RestoreGap>>>>();
    Action describe = [store, path, described]() -> QCoro::Task<void> {
        Described read = co_await describeOnWorker(path);
        if (read.failure)
            std::rethrow_exception(read.failure);
        // The live maxima are read here with the open store, the copy's on the worker; the
        // difference is the numbers the restored data would lack.
        const QList<RestoreGap> gaps =
            RestoreNumbering::gapsBetween(RestoreNumbering(*store).liveMaxima(), read.copyMaxima);
        described->emplace(std::move(read), gaps);
    };
    // On a failure run has already set the message, so there is nothing more to tell.
    if (!co_await run(std::move(describe)) || !self || !*described)
        co_return;
    // Refers into the shared holder, which this coroutine keeps alive to its end.
    const CopyDescription& copy = (*described)->first.description;
    RestoreCopyRequest request;
    request.withoutDigest = (*described)->first.withoutDigest;
    // Splits at both kinds of slash and takes the last part, so "copias\a.sqlite" and
    // "copias/a.sqlite" both give "a.sqlite".
    request.fileName = path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    request.modified = modifiedText(path);
    request.training = m_store.session().inTraining();
    // One list entry for each line shown; a copy without tickets or closures says "ninguno"
    // instead of a number and time.
    request.summary
        << QStringLiteral("Hecha el ") + request.modified + QStringLiteral(" · ") + sizeText(copy.sizeBytes) +
               QStringLiteral(" · esquema v") + QString::number(copy.schemaVersion)
        << QStringLiteral("Negocio: ") +
               (copy.businessName.isEmpty() ? QStringLiteral("—") : copy.businessName) +
               (copy.isTraining ? QStringLiteral(" · BASE DE FORMACIÓN") : QString())
        << QStringLiteral("Último ticket: ") +
               (copy.lastReceiptNumber ? *copy.lastReceiptNumber + QStringLiteral(" · ") +
                                             formatLocalDateTime(copy.lastReceiptAt.value_or(QString()))
                                       : QStringLiteral("ninguno")) +
               QStringLiteral(" (") + QString::number(copy.receiptCount) + QStringLiteral(" en total)")
        << QStringLiteral("Último cierre Z: ") +
               (copy.lastClosureNumber ? *copy.lastClosureNumber + QStringLiteral(" · ") +
                                             formatLocalDateTime(copy.lastClosureAt.value_or(QString()))
                                       : QStringLiteral("ninguno"))
        << QStringLiteral("Cuentas abiertas: ") + QString::number(copy.openOrderCount) +
               QStringLiteral(" · Empleados activos: ") + QString::number(copy.activeEmployeeCount);
    for (const RestoreGap& gap : (*described)->second) {
        // A gap of a single number is worded in the singular. One from 12 to 15 with 16 next reads
        // "12 a 15 no estarán", and the numbering goes on at 16.
        const bool one = gap.firstMissing() == gap.lastMissing();
        request.gaps << (one ? QString(gap.firstMissing() + QStringLiteral(" no estará"))
                             : QString(gap.firstMissing() + QStringLiteral(" a ") + gap.lastMissing() +
                                       QStringLiteral(" no estarán"))) +
                            QStringLiteral(" en la base restaurada. La numeración seguirá en ") + gap.next() +
                            QLatin1Char('.');
    }
    // The model is not busy while the prompts are open, so the restore below has to pass run's
    // busy and owner checks afresh.
    if (!co_await m_prompts.restoreCopy(std::move(request)) || !self)
        co_return;
    PinRequest pin;
    pin.title = QStringLiteral("Autorizar restauración");
    pin.subtitle = QStringLiteral("PIN de la Administración actual");
    pin.submitLabel = QStringLiteral("Guardar base actual y restaurar");
    pin.dismissible = false;
    // Called by the dialog with each typed PIN; it holds the store alone, so it doesn't depend on
    // the model still existing.
    pin.check = [store](QString typed) { return ownerPinRefusal(store, std::move(typed)); };
    const std::optional<QString> typed = co_await m_prompts.pin(std::move(pin));
    if (!typed || !self)
        co_return;
    const Restorer restorer = m_restore;
    // The PIN goes on to the restorer along with the path, after the dialog's own check.
    const QString secret = *typed;
    Action restoreIt = [restorer, path, secret]() -> QCoro::Task<void> {
        if (restorer)
            co_await restorer(path, secret);
    };
    co_await run(std::move(restoreIt));
}

QCoro::Task<void> BackupPanelModel::restoreFile() {
    if (m_busy)
        co_return;
    const QPointer<BackupPanelModel> self(this);
    FileRequest request;
    request.title = QStringLiteral("Restaurar otro archivo con PIN");
    request.types = {{QStringLiteral("Copia SQLite"), {QStringLiteral("sqlite")}}};
    const std::optional<QStringList> chosen = co_await m_prompts.openFile(std::move(request));
    // Only the first file is used if several come back; a cancelled or empty choice ends here.
    if (self && chosen && !chosen->isEmpty())
        co_await restore(chosen->first());
}

} // namespace norvan
