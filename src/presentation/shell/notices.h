#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QTimer;

namespace norvan {

struct Notice {
    QString text;
    bool failed = false;
    int durationMs = 4000;
    // A result the user must read (not only a success to glance at): in words, never the app
    // bar's mark alone.
    bool aloud = false;
    // The print jobs a notice that stays speaks of: it goes by itself once none of them is left
    // to print. Empty: it goes only when tapped away.
    QStringList printJobs = {};
};

enum class NoticePlace { appBar, snackBar };

// Failures, results to be read, and notices about paper, uncertain outcomes, checks to make or an
// update, must not pass unseen in the title bar: they go to the snack bar.
NoticePlace noticePlace(const Notice& notice);

// A failed or uncertain print stays on screen until the user dismisses it or its jobs have printed:
// the paper has to be looked at, and a sale already saved must not look printed. A sheet or page
// opened over it with no room for it hides it only until it closes.
bool noticeStays(const Notice& notice);

// The screens' notices, routed to the app bar's feedback or to the snack bar.
class Notices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    void show(const QString& text, bool failed = false, int durationMs = 4000);
    void show(const Notice& notice);

Q_SIGNALS:
    void appBarNotice(const norvan::Notice& notice);
    void snackBarNotice(const norvan::Notice& notice);
};

} // namespace norvan
