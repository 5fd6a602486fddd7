/*
 * Compares the two wordings kept for each platform sentence, first by rules that hold over the
 * whole table and then by exact text for selected entries. The lookup function picks one wording
 * according to windowsPlatformWording(), so callers ask by identifier and do not branch on the
 * platform themselves.
 */
#include "domain/platform_sentences.h"

#include <gtest/gtest.h>

using namespace norvan;

// A Windows till keeps its own words; any other never says "Windows" and keeps each sentence's
// placeholders, so the same `arg` fills both.
TEST(PlatformSentencesTest, OnlyTheWindowsWordingNamesWindows) {
    for (const PlatformSentenceRow& row : platformSentenceTable()) {
        const QString windows = QString::fromUtf8(row.windows);
        const QString neutral = QString::fromUtf8(row.neutral);
        // Adds the Windows text to any failure in this pass, which shows the row at fault.
        SCOPED_TRACE(windows.toStdString());
        EXPECT_TRUE(windows.contains(QStringLiteral("Windows")));
        EXPECT_FALSE(neutral.contains(QStringLiteral("windows"), Qt::CaseInsensitive))
            << neutral.toStdString();
        EXPECT_FALSE(neutral.isEmpty());
        // A differing number of %1 marks would leave a placeholder on screen or drop the argument
        // in one of the wordings. Since %2 is banned from both, one arg call is enough to fill a
        // sentence.
        EXPECT_EQ(windows.count(QStringLiteral("%1")), neutral.count(QStringLiteral("%1")));
        EXPECT_EQ(windows.count(QStringLiteral("%2")) + neutral.count(QStringLiteral("%2")), 0);
    }
    // This build is not a Windows one: it speaks the neutral words.
    EXPECT_FALSE(windowsPlatformWording());
    EXPECT_EQ(platformSentence(PlatformSentence::deliveredToSystem),
              QStringLiteral("Entregado al sistema de impresión"));
    EXPECT_EQ(platformSentence(PlatformSentence::printerNotAvailable).arg(QStringLiteral("Caja")),
              QStringLiteral("El sistema no tiene disponible «Caja»."));
}

TEST(PlatformSentencesTest, TheWindowsWordingKeepsTheDocumentedSentences) {
    const std::pair<PlatformSentence, const char*> documented[] = {
        {PlatformSentence::deliveryProvesNoPaper,
         "«Recibido por la impresora» o «Entregado a Windows» no prueban que haya salido papel. Si hay "
         "dudas, mira la impresora antes de repetir."},
        {PlatformSentence::noPrinterYet,
         "Añade cada impresora del local (barra, cocina…). Mientras tanto se "
         "usa la impresora de Windows elegida antes o se pregunta al imprimir."},
        {PlatformSentence::designerTestDelivered, "Prueba entregada a Windows. Comprueba el papel."},
        {PlatformSentence::printDialogCancelled, "Cancelada en el diálogo de Windows."},
        {PlatformSentence::themeSystem, "Como Windows"},
        {PlatformSentence::terminalRecipient, "Barra / TPV Windows"},
        {PlatformSentence::kitchenSoldOutElsewhere,
         "Este artículo no se prepara en esta pantalla. Márcalo desde su destino o desde Windows."},
        {PlatformSentence::remoteCreatePin, "Crea el PIN en Windows antes de activar a esta persona."},
    };
    // The enum value is used directly as the index, so the table has to keep the order of
    // PlatformSentence. A row inserted in the wrong place would give callers another sentence
    // without any error.
    for (const auto& [id, sentence] : documented)
        EXPECT_STREQ(platformSentenceTable()[std::size_t(id)].windows, sentence);
}
