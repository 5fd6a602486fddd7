/*
 * Turns print jobs into the wording and button choices the print section shows, without any
 * widget. The constructor takes one list of jobs, and listed() and apart() split it by
 * PrintJob::unprintable(), so a job lands in exactly one of them, in its original relative order.
 * card() gathers what one job shows, with its title drawn from outcomeLabel() and, behind that,
 * printLabel(). The jobs are not changed here, so a new state of the queue needs a new model.
 */
#include "presentation/printing/print_jobs_model.h"

#include "domain/platform_sentences.h"
#include "domain/plural.h"
#include "services/printing/escpos_connection.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace norvan {

const QString PrintJobsModel::emptyText =
    QStringLiteral("Las comandas aparecerán aquí cuando pulses Enviar.");
const QString PrintJobsModel::note = platformSentence(PlatformSentence::deliveredMeansQueued);
const QString PrintJobsModel::warningText =
    QStringLiteral("Hay comandas pendientes o inciertas. Comprueba el papel y revisa Impresión.");

const QString PrintJobsModel::apartTitle = QStringLiteral("Sin impresora");
const QString PrintJobsModel::apartText = QStringLiteral(
    "Estas comandas no salen en papel: su destino no tiene impresora en este TPV o «Imprimir comandas» "
    "está apagado. Asígnale una en «Configurar impresoras» y pulsa «Reimprimir pendientes».");

PrintJobsModel::PrintJobsModel(QList<PrintJob> jobs, NameOf nameOf)
    : m_jobs(std::move(jobs)), m_nameOf(std::move(nameOf)) {}

QString PrintJobsModel::printLabel(const QString& status) {
    if (status == QLatin1String("pending"))
        return QStringLiteral("Pendiente");
    if (status == QLatin1String("sending"))
        return QStringLiteral("Enviando / revisar");
    if (status == QLatin1String("submitted"))
        return platformSentence(PlatformSentence::deliveredToSystemFeminine);
    if (status == QLatin1String("uncertain"))
        return QStringLiteral("Resultado desconocido");
    if (status == QLatin1String("confirmed"))
        return QStringLiteral("Impresión confirmada por empleado");
    // A status with no label here is shown as it is stored, so the title is not left blank.
    return status;
}

QString PrintJobsModel::outcomeLabel(const PrintJob& job) {
    // A job sent on over the network keeps the printer's answer where a failure would be.
    if (job.status == QLatin1String("submitted")) {
        // The phrase is searched for, not compared, so it is found with other text around it. If
        // both phrases are present, reception wins because it is tested first.
        if (job.error.contains(receivedByPrinter()))
            return QStringLiteral("Recibida por la impresora");
        if (job.error.contains(sentUnconfirmed()))
            return QStringLiteral("Enviada por red, sin confirmar");
    }
    return printLabel(job.status);
}

bool PrintJobsModel::toReview(const PrintJob& job) {
    // Any status other than these two counts, an unfamiliar one included. Pending, submitted and
    // uncertain jobs that can be printed give a count of 2.
    return job.status != QLatin1String("submitted") && job.status != QLatin1String("confirmed") &&
           !job.unprintable();
}

QList<PrintJob> PrintJobsModel::listed() const {
    QList<PrintJob> jobs;
    std::copy_if(m_jobs.begin(), m_jobs.end(), std::back_inserter(jobs),
                 [](const PrintJob& job) { return !job.unprintable(); });
    return jobs;
}

QList<PrintJob> PrintJobsModel::apart() const {
    QList<PrintJob> jobs;
    std::copy_if(m_jobs.begin(), m_jobs.end(), std::back_inserter(jobs), std::mem_fn(&PrintJob::unprintable));
    return jobs;
}

bool PrintJobsModel::hasPrintWarnings(const QList<PrintJob>& jobs) {
    return std::any_of(jobs.begin(), jobs.end(), std::mem_fn(&PrintJob::needsAttention));
}

bool PrintJobsModel::mayBeDuplicate(const PrintJob& job) {
    // Only a job still pending is sent again without doubt; an unfamiliar status also asks first.
    return job.status != QLatin1String("pending");
}

int PrintJobsModel::toReviewCount() const {
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), &PrintJobsModel::toReview));
}

QString PrintJobsModel::subtitle() const {
    return countLabel(toReviewCount(), u"trabajo", u"trabajos") +
           QStringLiteral(" por revisar · Nunca se borran al fallar");
}

PrintJobCard PrintJobsModel::card(const PrintJob& job) const {
    // Decides how job.error is read: for a job that left it fills card.outcome, otherwise
    // card.error, and the other one stays empty.
    const bool left = job.status == QLatin1String("submitted") || job.status == QLatin1String("confirmed");
    PrintJobCard card;
    card.id = job.id;
    QString outcome = outcomeLabel(job);
    // Having no printer takes precedence over the status in the title.
    if (job.unprintable())
        outcome = job.route == PaperRoute::kitchenScreen
                      ? QStringLiteral("En pantalla de cocina, sin impresora")
                      : QStringLiteral("Sin impresora");
    card.title = m_nameOf(job.destination) + QStringLiteral(" · ") + outcome;
    card.content = job.content;
    (left ? card.outcome : card.error) = job.error;
    card.confirmPaper = job.status == QLatin1String("uncertain") || job.status == QLatin1String("submitted");
    // An empty sendLabel makes PrintSection::card() leave the send button out.
    if (!job.unprintable())
        card.sendLabel = left ? QStringLiteral("Reimprimir") : QStringLiteral("Enviar a configurada");
    return card;
}

} // namespace norvan
