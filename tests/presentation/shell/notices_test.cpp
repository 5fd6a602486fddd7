/*
 * Checks where a notice is shown and whether it stays until dismissed, both decided from its text
 * and its failed flag.
 */
#include "presentation/shell/notices.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(Notices, FailuresAndNoticesThatMustBeSeenGoToTheSnackBar) {
    struct Case {
        const char* text;
        bool failed;
        NoticePlace place;
    };
    for (const Case& c :
         {Case{"Mesa abierta", false, NoticePlace::appBar}, Case{"Mesa abierta", true, NoticePlace::snackBar},
          Case{"Ticket IMPRESO", false, NoticePlace::snackBar},
          Case{"Sin papel", false, NoticePlace::snackBar},
          Case{"Resultado incierto", false, NoticePlace::snackBar},
          Case{"Enviado sin confirmar", false, NoticePlace::snackBar},
          Case{"Revisa la impresora", false, NoticePlace::snackBar},
          Case{"Comprueba el cajón", false, NoticePlace::snackBar},
          Case{"Actualizado a 0.22.3+101.", false, NoticePlace::snackBar}}) {
        SCOPED_TRACE(c.text);
        // The duration is the same in each case, so only the text and the flag can make the
        // difference.
        EXPECT_EQ(noticePlace({QString::fromUtf8(c.text), c.failed, 4000}), c.place);
    }
}

TEST(Notices, FailedOrUncertainPrintsStayUntilDismissed) {
    struct Case {
        const char* text;
        bool failed;
        bool stays;
    };
    // The failed flag does not decide alone: a wrong PIN fails and still goes away, while an
    // uncertain print stays without having failed. Nor does a request to check the paper: the
    // pre-bill notice has one and goes, because the print was handed over.
    for (const Case& c : {
             Case{"Impresora de tickets: sin papel. No se ha impreso nada. El cobro sigue guardado.", true,
                  true},
             Case{"Las demás comandas se han intentado. Hay destinos pendientes o inciertos: revisa "
                  "Impresión y "
                  "comprueba el papel.",
                  true, true},
             Case{"Impresión incierta: enviado sin confirmar.", false, true},
             Case{"Pre-cuenta entregada al sistema de impresión; comprueba el papel.", false, false},
             Case{"Impresión cancelada. El ticket queda en Tickets.", false, false},
             Case{"PIN incorrecto.", true, false},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(noticeStays({QString::fromUtf8(c.text), c.failed, 4000}), c.stays);
    }
}
