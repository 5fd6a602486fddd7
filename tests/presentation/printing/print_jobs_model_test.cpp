/*
 * Checks how print jobs turn into cards, counts and warnings. Each row of a status table goes
 * through a PrintJobsModel holding that one job, and its card is compared with the expected title,
 * texts and button. A second test uses a mixed list to check the review count in the subtitle and
 * the part the name function plays in the titles.
 */
#include "presentation/printing/print_jobs_model.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// The id comes from the status, so two jobs of the same status in one list would share an id.
PrintJob job(const QString& status, const QString& error = {},
             const QString& destination = QStringLiteral("cocina")) {
    PrintJob made;
    made.id = QStringLiteral("job-") + status;
    made.destination = destination;
    made.content = QStringLiteral("1 x Bravas");
    made.status = status;
    made.error = error;
    return made;
}

// Everything but barra becomes Postres, even the default cocina. A title starting with Postres for
// a cocina job therefore shows that the model uses this function and not the stored destination.
QString named(const QString& destination) {
    return destination == QLatin1String("barra") ? QStringLiteral("Barra") : QStringLiteral("Postres");
}

struct StatusCase {
    const char* status;
    const char* error;
    const char* label;
    bool confirmPaper;
    const char* sendLabel;
    bool asksDuplicate;
    bool toReview;
    bool warning;
    // The card's title when it is not the status label: a job that left says what its printer answered.
    const char* title = nullptr;
};

} // namespace

TEST(PrintJobsModelTest, EachStatusHasItsLabelButtonsQuestionAndWarning) {
    // A pending job is up for review with or without an error, but warns only with one. For
    // submitted jobs the title follows the printer's answer while the label stays the same; the
    // RESPALDO row shows that the answer is found after a prefix, and that the problem quoted
    // there raises no warning. An unknown status serves as its own label, and is reviewed and asks
    // about duplicates without a warning.
    const StatusCase cases[] = {
        {"pending", "", "Pendiente", false, "Enviar a configurada", false, true, false},
        {"pending", "Sin papel.", "Pendiente", false, "Enviar a configurada", false, true, true},
        {"sending", "", "Enviando / revisar", false, "Enviar a configurada", true, true, false},
        {"submitted", "Entregada al sistema de impresión; comprueba el papel.",
         "Entregada al sistema de impresión", true, "Reimprimir", true, false, false},
        {"submitted", "Recibido por la impresora · Cocina. Comprueba el papel.",
         "Entregada al sistema de impresión", true, "Reimprimir", true, false, false,
         "Recibida por la impresora"},
        {"submitted",
         "RESPALDO (Cocina: Problema: sin papel.): Recibido por la impresora · Barra. Comprueba el papel.",
         "Entregada al sistema de impresión", true, "Reimprimir", true, false, false,
         "Recibida por la impresora"},
        {"submitted", "Enviado por red (la impresora no confirma la recepción) · Cocina. Comprueba el papel.",
         "Entregada al sistema de impresión", true, "Reimprimir", true, false, false,
         "Enviada por red, sin confirmar"},
        {"uncertain", "", "Resultado desconocido", true, "Enviar a configurada", true, true, true},
        {"confirmed", "Comprobada por el empleado.", "Impresión confirmada por empleado", false, "Reimprimir",
         true, false, false},
        {"odd", "", "odd", false, "Enviar a configurada", true, true, false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " / " + c.error);
        const PrintJob row = job(QString::fromLatin1(c.status), QString::fromUtf8(c.error));
        // With one job in the model, the review count can only be 0 or 1.
        const PrintJobsModel model({row}, named);
        const PrintJobCard card = model.card(row);
        EXPECT_EQ(PrintJobsModel::printLabel(row.status), QString::fromUtf8(c.label));
        EXPECT_EQ(card.title, QStringLiteral("Postres · ") + QString::fromUtf8(c.title ? c.title : c.label));
        // What a job that left was told is no failure: never shown as one.
        const bool left =
            row.status == QLatin1String("submitted") || row.status == QLatin1String("confirmed");
        EXPECT_EQ(card.error, left ? QString() : row.error);
        EXPECT_EQ(card.outcome, left ? row.error : QString());
        EXPECT_EQ(card.confirmPaper, c.confirmPaper);
        EXPECT_EQ(card.sendLabel, QString::fromUtf8(c.sendLabel));
        EXPECT_EQ(PrintJobsModel::mayBeDuplicate(row), c.asksDuplicate);
        EXPECT_EQ(model.toReviewCount(), c.toReview ? 1 : 0);
        EXPECT_EQ(PrintJobsModel::hasPrintWarnings({row}), c.warning);
        // The job's own flag has to agree with the list-wide warning, taken above over a list of
        // one.
        EXPECT_EQ(row.needsAttention(), c.warning);
    }
}

TEST(PrintJobsModelTest, CountsOnlyTheJobsToReviewAndTitlesByThePrintedName) {
    const QList<PrintJob> jobs = {job(QStringLiteral("pending"), {}, QStringLiteral("barra")),
                                  job(QStringLiteral("submitted")), job(QStringLiteral("confirmed")),
                                  job(QStringLiteral("uncertain"), {}, QStringLiteral("postres"))};
    const PrintJobsModel model(jobs, named);
    // Pending and uncertain count, submitted and confirmed do not: 2 of 4.
    EXPECT_EQ(model.subtitle(), QStringLiteral("2 trabajos por revisar · Nunca se borran al fallar"));
    EXPECT_EQ(model.card(jobs[0]).title, QStringLiteral("Barra · Pendiente"));
    EXPECT_EQ(model.card(jobs[3]).title, QStringLiteral("Postres · Resultado desconocido"));
    EXPECT_TRUE(PrintJobsModel::hasPrintWarnings(jobs));

    // An empty list still gives a full subtitle, with a zero and the plural.
    const PrintJobsModel none({}, named);
    EXPECT_EQ(none.subtitle(), QStringLiteral("0 trabajos por revisar · Nunca se borran al fallar"));
    EXPECT_FALSE(PrintJobsModel::hasPrintWarnings({}));
    EXPECT_EQ(PrintJobsModel::emptyText,
              QStringLiteral("Las comandas aparecerán aquí cuando pulses Enviar."));
}
