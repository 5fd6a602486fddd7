/*
 * Sorts a notice by its flags and by Spanish word stems in its text, then emits it on one of two
 * signals. Whoever connects to those signals does the showing; nothing is stored here.
 */
#include "presentation/shell/notices.h"

namespace norvan {

NoticePlace noticePlace(const Notice& notice) {
    if (notice.failed || notice.aloud)
        return NoticePlace::snackBar;
    const QString lower = notice.text.toLower();
    for (const char* word :
         {"impr", "papel", "inciert", "sin confirmar", "revisa", "comprueba", "actualizado a"}) {
        if (lower.contains(QString::fromUtf8(word)))
            return NoticePlace::snackBar;
    }
    return NoticePlace::appBar;
}

// Needs both a printing word and trouble: a failed "Comanda no enviada" stays, "Impreso" without
// failure does not. Each kind of trouble tested here also makes noticePlace choose the snack bar,
// so a lasting notice lands there.
bool noticeStays(const Notice& notice) {
    const QString lower = notice.text.toLower();
    const bool aboutPrinting = lower.contains(QStringLiteral("impr")) ||
                               lower.contains(QStringLiteral("papel")) ||
                               lower.contains(QStringLiteral("comanda"));
    const bool troubled = notice.failed || lower.contains(QStringLiteral("inciert")) ||
                          lower.contains(QStringLiteral("sin confirmar"));
    return aboutPrinting && troubled;
}

void Notices::show(const QString& text, bool failed, int durationMs) {
    show(Notice{text, failed, durationMs});
}

void Notices::show(const Notice& notice) {
    if (noticePlace(notice) == NoticePlace::snackBar)
        Q_EMIT snackBarNotice(notice);
    else
        Q_EMIT appBarNotice(notice);
}

} // namespace norvan
