/*
 * Holds the Spanish interface sentences that differ between a Windows build and other builds, and
 * hands out the one that fits. A compile-time flag picks the wording, and a constant table keeps
 * both wordings of each sentence side by side, indexed directly by the enum value. That index is
 * right only while rows and enumerators stand in the same order, which a compile-time check
 * enforces. Lookups go from platformSentence() through platformSentenceUtf8() to the table;
 * nothing is modified at run time, so no call has to come before another.
 */
#include "domain/platform_sentences.h"

namespace norvan {
namespace {

// The one platform switch of the wording.
#ifdef _WIN32
constexpr bool kWindowsWording = true;
#else
// Applies to each target whose compiler does not define _WIN32; 64-bit Windows compilers define it
// too. The choice describes the machine the program was built for, so a device that merely
// connects to it over the network gets the wording of this build, not of its own system.
constexpr bool kWindowsWording = false;
#endif

// Each row gives the id, the Windows text and the neutral text. The neutral one is no plain word
// swap: "Windows" turns into the print system, the system or the TPV by context, with articles to
// match. Placeholders such as %1 and limits such as "6 a 12 cifras" stand in both texts and must
// be changed in both. deliveryProvesNoPaper and deliveredMeansQueued quote the labels of the first
// two rows, so rewording those labels means rewording the quotes. Adjacent literals join with
// nothing between them, hence the space that ends a piece.
constexpr PlatformSentenceTable kPlatformSentences{{
    {PlatformSentence::deliveredToSystem, "Entregado a Windows", "Entregado al sistema de impresión"},
    {PlatformSentence::deliveredToSystemFeminine, "Entregada a Windows", "Entregada al sistema de impresión"},
    {PlatformSentence::deliveryProvesNoPaper,
     "«Recibido por la impresora» o «Entregado a Windows» no prueban que haya salido papel. Si hay dudas, "
     "mira la impresora antes de repetir.",
     "«Recibido por la impresora» o «Entregado al sistema de impresión» no prueban que haya salido papel. "
     "Si hay dudas, mira la impresora antes de repetir."},
    {PlatformSentence::noPrinterYet,
     "Añade cada impresora del local (barra, cocina…). Mientras tanto se usa la impresora de Windows "
     "elegida antes o se pregunta al imprimir.",
     "Añade cada impresora del local (barra, cocina…). Mientras tanto se usa la impresora del sistema "
     "elegida antes o se pregunta al imprimir."},
    {PlatformSentence::deliveredMeansQueued,
     "«Entregada a Windows» confirma la cola del sistema, no la salida física. Si hay dudas, revisa la "
     "impresora antes de reimprimir.",
     "«Entregada al sistema de impresión» confirma la cola del sistema, no la salida física. Si hay dudas, "
     "revisa la impresora antes de reimprimir."},
    {PlatformSentence::pdfThroughSystem, "PDF por Windows", "PDF por el sistema de impresión"},
    {PlatformSentence::systemPrinterUsb, "Impresora de Windows (USB)", "Impresora del sistema (USB)"},
    {PlatformSentence::installedPrinter, "Impresora instalada en Windows",
     "Impresora instalada en el sistema"},
    {PlatformSentence::designerTestDelivered, "Prueba entregada a Windows. Comprueba el papel.",
     "Prueba entregada al sistema de impresión. Comprueba el papel."},
    {PlatformSentence::cashReportDelivered, "Informe entregado a Windows; comprueba la impresora.",
     "Informe entregado al sistema de impresión; comprueba la impresora."},
    {PlatformSentence::voucherDelivered, "Entregado a Windows; comprueba el papel.",
     "Entregado al sistema de impresión; comprueba el papel."},
    {PlatformSentence::preBillDelivered, "Pre-cuenta entregada a Windows; comprueba el papel.",
     "Pre-cuenta entregada al sistema de impresión; comprueba el papel."},
    {PlatformSentence::printJobDelivered, "Entregada a Windows; comprueba el papel.",
     "Entregada al sistema de impresión; comprueba el papel."},
    {PlatformSentence::pdfChoosingPrinter, "Imprimir en PDF (elegir impresora de Windows)",
     "Imprimir en PDF (elegir impresora del sistema)"},
    {PlatformSentence::printerNotAvailable, "Windows no tiene disponible «%1».",
     "El sistema no tiene disponible «%1»."},
    {PlatformSentence::printNoAnswer, "Windows no respondió al imprimir en %1.",
     "El sistema de impresión no respondió al imprimir en %1."},
    {PlatformSentence::printNotConfirmedOn, "Windows no confirmó la impresión en %1.",
     "El sistema de impresión no confirmó la impresión en %1."},
    {PlatformSentence::documentNotConfirmed,
     "Windows no confirmó la impresión. El documento está guardado; comprueba el papel antes de repetir.",
     "El sistema de impresión no confirmó la impresión. El documento está guardado; comprueba el papel "
     "antes de repetir."},
    {PlatformSentence::jobNotConfirmed,
     "Windows no confirmó la impresión. Comprueba el papel antes de reintentar.",
     "El sistema de impresión no confirmó la impresión. Comprueba el papel antes de reintentar."},
    {PlatformSentence::printDialogCancelled, "Cancelada en el diálogo de Windows.",
     "Cancelada en el diálogo de impresión."},
    {PlatformSentence::rawQueueLate,
     "Windows no confirmó el envío a «%1» a tiempo. Puede seguir en cola. Comprueba el papel antes de "
     "repetir.",
     "El sistema de impresión no confirmó el envío a «%1» a tiempo. Puede seguir en cola. Comprueba el "
     "papel antes de repetir."},
    {PlatformSentence::rawQueueDelivered, "Entregado a la cola de Windows (RAW)",
     "Entregado a la cola del sistema (RAW)"},
    {PlatformSentence::rawQueueMissing, "Windows no encuentra la impresora «%1». No se ha enviado nada.",
     "El sistema no encuentra la impresora «%1». No se ha enviado nada."},
    {PlatformSentence::rawQueuePartial,
     "Windows no aceptó todo el trabajo para «%1». Comprueba el papel antes de repetir.",
     "El sistema de impresión no aceptó todo el trabajo para «%1». Comprueba el papel antes de repetir."},
    {PlatformSentence::pdfNeedsSystemPrinter, "El modo PDF imprime por una impresora de Windows.",
     "El modo PDF imprime por una impresora del sistema."},
    {PlatformSentence::chooseSystemPrinter, "%1: elige la impresora de Windows.",
     "%1: elige la impresora del sistema."},
    {PlatformSentence::systemConnection, "Windows", "Sistema"},

    {PlatformSentence::networkPermission,
     "Usa la red privada del bar, no la Wi-Fi de invitados, y no abras puertos en el router. Si Windows "
     "pide permiso de red, permítelo en redes privadas. El servidor se apaga al cerrar Norvan.",
     "Usa la red privada del bar, no la Wi-Fi de invitados, y no abras puertos en el router. Si el sistema "
     "pide permiso de red, permítelo en redes privadas. El servidor se apaga al cerrar Norvan."},
    {PlatformSentence::networkPermissionCheck,
     "4. Si Windows preguntó por la red, debe estar permitido en redes privadas.",
     "4. Si el sistema preguntó por la red, debe estar permitido en redes privadas."},
    {PlatformSentence::notesVolume,
     "Un aviso corto por cada tanda de notas nuevas, aunque lleguen de varios comanderos a la vez. Usa el "
     "volumen de Windows.",
     "Un aviso corto por cada tanda de notas nuevas, aunque lleguen de varios comanderos a la vez. Usa el "
     "volumen del sistema."},
    {PlatformSentence::themeHelp, "Claro, oscuro o el que use Windows.",
     "Claro, oscuro o el tema del sistema."},
    {PlatformSentence::themeSystem, "Como Windows", "Como el sistema"},
    {PlatformSentence::identityUnreadable,
     "Windows no puede abrir la identidad protegida. No se genera una identidad nueva sobre ella.",
     "El sistema no puede abrir la identidad protegida. No se genera una identidad nueva sobre ella."},
    {PlatformSentence::identityFolderMissing, "No se encuentra la carpeta protegida del usuario de Windows.",
     "No se encuentra la carpeta protegida del usuario del sistema."},

    {PlatformSentence::pairingQrHere,
     "El QR se muestra aquí, en Windows. Escanéalo con la cámara del móvil y autoriza este ordenador desde "
     "tu cuenta titular de Norvan Web. No guardamos tu contraseña en el TPV.",
     "El QR se muestra aquí, en el TPV. Escanéalo con la cámara del móvil y autoriza este ordenador desde "
     "tu cuenta titular de Norvan Web. No guardamos tu contraseña en el TPV."},
    {PlatformSentence::notesNeedNewerTerminal,
     "Usa hasta 12 notas distintas de 1 a 100 caracteres. Si Windows es anterior, actualízalo antes de "
     "configurar notas rápidas.",
     "Usa hasta 12 notas distintas de 1 a 100 caracteres. Si el TPV es anterior, actualízalo antes de "
     "configurar notas rápidas."},
    {PlatformSentence::notesConnect,
     "Conecta con Windows o identifícate para actualizar y enviar notas. La vista anterior no confirma el "
     "estado actual.",
     "Conecta con el TPV o identifícate para actualizar y enviar notas. La vista anterior no confirma el "
     "estado actual."},
    {PlatformSentence::comanderoBeepHelp,
     "Comandas y tickets. Requiere ESC/POS con zumbador; no cambia los envíos desde Windows.",
     "Comandas y tickets. Requiere ESC/POS con zumbador; no cambia los envíos desde el TPV."},
    {PlatformSentence::handheldReceiptUnconfirmed,
     "No se ha confirmado la impresión. El cobro está guardado; revisa Tickets en Windows, no vuelvas a "
     "cobrar.",
     "No se ha confirmado la impresión. El cobro está guardado; revisa Tickets en el TPV, no vuelvas a "
     "cobrar."},
    {PlatformSentence::handheldNoTicketPrinter,
     "Sin impresora de tickets asignada. Imprime desde Tickets en Windows.",
     "Sin impresora de tickets asignada. Imprime desde Tickets en el TPV."},
    {PlatformSentence::handheldPrintUnconfirmed,
     "Guardada en el TPV. Comprueba la impresión en Windows; no se confirma papel desde la PDA.",
     "Guardada en el TPV. Comprueba allí la impresión; no se confirma papel desde la PDA."},
    {PlatformSentence::handheldNotePrintUnconfirmed,
     "Nota guardada. Revisa Impresión en Windows: puede haber un aviso pendiente o incierto.",
     "Nota guardada. Revisa Impresión en el TPV: puede haber un aviso pendiente o incierto."},
    {PlatformSentence::handheldCorrectionNeedsAuthorization,
     "Esta corrección necesita autorización en Windows. No se ha quitado ninguna unidad. Pide el permiso "
     "correspondiente en Administración.",
     "Esta corrección necesita autorización en el TPV. No se ha quitado ninguna unidad. Pide el permiso "
     "correspondiente en Administración."},
    {PlatformSentence::handheldVoidPrintUnconfirmed,
     "Anulación guardada. Impresión sin confirmar: comprueba cocina e Impresión en Windows. No repitas la "
     "anulación.",
     "Anulación guardada. Impresión sin confirmar: comprueba cocina e Impresión en el TPV. No repitas la "
     "anulación."},
    {PlatformSentence::handheldVoidSent,
     "Anulación guardada en el TPV. Comprueba el aviso de preparación en Windows.",
     "Anulación guardada en el TPV. Comprueba allí el aviso de preparación."},
    {PlatformSentence::handheldChargePermission,
     "Necesitas el permiso «Cobrar desde un comandero enlazado». Pídelo en Administración de Windows.",
     "Necesitas el permiso «Cobrar desde un comandero enlazado». Pídelo en Administración del TPV."},
    {PlatformSentence::handheldPaymentRecovered,
     "No se repite la impresión al recuperar el cobro. Comprueba el papel y Tickets en Windows.",
     "No se repite la impresión al recuperar el cobro. Comprueba el papel y Tickets en el TPV."},
    {PlatformSentence::handheldPrintFromTickets, "Imprime el ticket desde Tickets en Windows.",
     "Imprime el ticket desde Tickets en el TPV."},
    {PlatformSentence::handheldPaymentPrintUnconfirmed,
     "No se pudo confirmar la impresión. No vuelvas a cobrar: comprueba el papel y Tickets en Windows.",
     "No se pudo confirmar la impresión. No vuelvas a cobrar: comprueba el papel y Tickets en el TPV."},
    {PlatformSentence::handheldPermissionDenied,
     "No tienes permiso para esta acción. Pídelo en Administración de Windows.",
     "No tienes permiso para esta acción. Pídelo en Administración del TPV."},
    {PlatformSentence::handheldClockSkew,
     "La hora de este dispositivo y la del ordenador del TPV se diferencian en más de 2 minutos. Activa la "
     "fecha y hora automáticas o ajústalas a mano en los dos. Esta petición no se ha ejecutado. Si estabas "
     "reintentando una operación sin confirmar, consérvala y compruébala en Windows antes de repetirla.",
     "La hora de este dispositivo y la del ordenador del TPV se diferencian en más de 2 minutos. Activa la "
     "fecha y hora automáticas o ajústalas a mano en los dos. Esta petición no se ha ejecutado. Si estabas "
     "reintentando una operación sin confirmar, consérvala y compruébala en el TPV antes de repetirla."},
    {PlatformSentence::handheldEmployeeGone,
     "Empleado no disponible. Conserva cualquier operación sin confirmar y compruébala en Windows.",
     "Empleado no disponible. Conserva cualquier operación sin confirmar y compruébala en el TPV."},
    {PlatformSentence::handheldTerminalOnly, "Esta función solo está disponible en el TPV Windows.",
     "Esta función solo está disponible en el TPV."},
    {PlatformSentence::remoteCreatePin, "Crea el PIN en Windows antes de activar a esta persona.",
     "Crea el PIN en el TPV antes de activar a esta persona."},
    {PlatformSentence::kitchenTicketTooLarge,
     "Esta comanda es demasiado extensa para la pantalla de cocina. Consúltala en Windows; no se ha marcado "
     "como lista.",
     "Esta comanda es demasiado extensa para la pantalla de cocina. Consúltala en el TPV; no se ha marcado "
     "como lista."},
    {PlatformSentence::handheldPinlessNeedsOwner,
     "Escribe tu PIN completo (6 a 12 cifras). Para entrar sin PIN, la propiedad debe autorizarlo en "
     "Windows.",
     "Escribe tu PIN completo (6 a 12 cifras). Para entrar sin PIN, la propiedad debe autorizarlo en el "
     "TPV."},
    {PlatformSentence::kitchenSoldOutElsewhere,
     "Este artículo no se prepara en esta pantalla. Márcalo desde su destino o desde Windows.",
     "Este artículo no se prepara en esta pantalla. Márcalo desde su destino o desde el TPV."},
    {PlatformSentence::preparationOptionHelp,
     "Desactivado: las nuevas consumiciones de Windows quedan atendidas sin imprimir comanda. El comandero "
     "conserva Enviar y Marchar. No modifica consumiciones anteriores.",
     "Desactivado: las nuevas consumiciones del TPV quedan atendidas sin imprimir comanda. El comandero "
     "conserva Enviar y Marchar. No modifica consumiciones anteriores."},
    {PlatformSentence::staffCreatePinFirst, "Crea primero el PIN de esta persona en Windows.",
     "Crea primero el PIN de esta persona en el TPV."},
    {PlatformSentence::terminalRecipient, "Barra / TPV Windows", "Barra / TPV"},
    {PlatformSentence::handheldVoidFinishOnTerminal,
     "Hay cobros a cuenta. Termina esta corrección en Windows; puede requerir cerrar el ticket o devolver "
     "dinero.",
     "Hay cobros a cuenta. Termina esta corrección en el TPV; puede requerir cerrar el ticket o devolver "
     "dinero."},
    {PlatformSentence::sessionChangedCheckAccount, "La sesión cambió. Revisa la cuenta en Windows.",
     "La sesión cambió. Revisa la cuenta en el TPV."},
}};

// Walks the table and compares the numeric value of each row's id with the row's index, stopping
// at the first mismatch. Suppose an enumerator were added between deliveredToSystem and
// deliveredToSystemFeminine without a row: the feminine one would become 2 but still stand at
// index 1, and the result would be false. Swapped rows and a repeated id are caught in the same
// way.
constexpr bool platformSentencesInOrder() {
    // The bound comes from the table itself, so a new row is covered without touching this loop.
    // The index is a std::size_t, and the id is cast to the same type before the comparison, just
    // as the lookup does.
    for (std::size_t i = 0; i < kPlatformSentences.size(); ++i)
        if (std::size_t(kPlatformSentences[i].id) != i)
            return false;
    // Reached only when each index equals its row's id, which also means that no id occurs twice.
    return true;
}
// Stops the build instead of letting a misplaced row show the wrong sentence at run time, which
// would be hard to notice because the result would still be a well-formed text. To add a sentence,
// put its enumerator and its row at the same position in both lists. The check proves only the
// order: it does not compare the two wordings, so a placeholder dropped from one of them still
// compiles.
static_assert(platformSentencesInOrder(), "each row stands at its own sentence's place");

} // namespace

// Gives the whole table with both wordings, whatever the build, for callers that need more than
// the active text. The reference stays valid for the whole run, and because the table is a
// compile-time constant it can be read even while other static objects are being initialized.
const PlatformSentenceTable& platformSentenceTable() {
    return kPlatformSentences;
}

// Lets other code follow the same flag, which is otherwise private to this unit. A caller that
// words something of its own by this answer stays in step with platformSentenceUtf8(), since both
// read one constant.
bool windowsPlatformWording() {
    return kWindowsWording;
}

// Returns a pointer into a string literal: it lasts as long as the program, is null-terminated and
// must not be freed or written to. Placeholders are still unfilled, so the text of
// printerNotAvailable comes with its %1 in place.
const char* platformSentenceUtf8(PlatformSentence id) {
    // The enum value is the index, with no search: deliveredToSystem is 0 and reads the first row.
    // The id must therefore be one of the enumerators that have a row, as an integer cast to the
    // type is not checked here.
    const PlatformSentenceRow& row = kPlatformSentences[std::size_t(id)];
    // An ordinary condition on a constant rather than a preprocessor branch, so both members are
    // compiled on every platform and a renamed one breaks each build, not just the other system's.
    return kWindowsWording ? row.windows : row.neutral;
}

// Builds a new string at each call, so the caller may keep it or fill its placeholder with arg()
// without affecting the table. For printNoAnswer that argument is what stands after "al imprimir
// en".
QString platformSentence(PlatformSentence id) {
    // The table holds accented letters, «» and …, which take several bytes each in UTF-8; a
    // Latin-1 conversion would turn each byte into a character of its own. This relies on the
    // compiler storing the literals as UTF-8, so that encoding has to be kept for both the source
    // and the build.
    return QString::fromUtf8(platformSentenceUtf8(id));
}

} // namespace norvan
