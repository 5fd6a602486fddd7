#pragma once

#include <QString>
#include <array>
#include <cstddef>

namespace norvan {

// User sentences that name the platform: either the operating system (its printing, dialogs,
// theme, network prompt) or this terminal as against the handhelds. A Windows build says
// "Windows"; any other names the system neutrally and calls the terminal "el TPV". A sentence with
// "%1" takes one `arg`.
enum class PlatformSentence : std::size_t {
    // The system's printing.
    deliveredToSystem,
    deliveredToSystemFeminine,
    deliveryProvesNoPaper,
    noPrinterYet,
    deliveredMeansQueued,
    pdfThroughSystem,
    systemPrinterUsb,
    installedPrinter,
    designerTestDelivered,
    cashReportDelivered,
    voucherDelivered,
    preBillDelivered,
    printJobDelivered,
    pdfChoosingPrinter,
    printerNotAvailable,
    printNoAnswer,
    printNotConfirmedOn,
    documentNotConfirmed,
    jobNotConfirmed,
    printDialogCancelled,
    rawQueueLate,
    rawQueueDelivered,
    rawQueueMissing,
    rawQueuePartial,
    pdfNeedsSystemPrinter,
    chooseSystemPrinter,
    systemConnection,
    // The rest of the system.
    networkPermission,
    networkPermissionCheck,
    notesVolume,
    themeHelp,
    themeSystem,
    identityUnreadable,
    identityFolderMissing,
    // This terminal, as against the handhelds.
    pairingQrHere,
    notesNeedNewerTerminal,
    notesConnect,
    comanderoBeepHelp,
    handheldReceiptUnconfirmed,
    handheldNoTicketPrinter,
    handheldPrintUnconfirmed,
    handheldNotePrintUnconfirmed,
    handheldCorrectionNeedsAuthorization,
    handheldVoidPrintUnconfirmed,
    handheldVoidSent,
    handheldChargePermission,
    handheldPaymentRecovered,
    handheldPrintFromTickets,
    handheldPaymentPrintUnconfirmed,
    handheldPermissionDenied,
    handheldClockSkew,
    handheldEmployeeGone,
    handheldTerminalOnly,
    remoteCreatePin,
    kitchenTicketTooLarge,
    handheldPinlessNeedsOwner,
    kitchenSoldOutElsewhere,
    preparationOptionHelp,
    staffCreatePinFirst,
    terminalRecipient,
    handheldVoidFinishOnTerminal,
    sessionChangedCheckAccount,
    count
};

struct PlatformSentenceRow {
    PlatformSentence id;
    const char* windows; // UTF-8
    const char* neutral; // UTF-8
};

using PlatformSentenceTable = std::array<PlatformSentenceRow, std::size_t(PlatformSentence::count)>;

// Every sentence in both wordings, in the order of `PlatformSentence`.
const PlatformSentenceTable& platformSentenceTable();
// True when this build says "Windows".
bool windowsPlatformWording();
// The sentence in this build's wording.
QString platformSentence(PlatformSentence id);
// The same as UTF-8, for tables of literals.
const char* platformSentenceUtf8(PlatformSentence id);

} // namespace norvan
