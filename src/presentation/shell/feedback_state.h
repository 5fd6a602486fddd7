#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QTimer;

namespace norvan {

// The app bar's notice as a screen keeps it: its text while one is due, and how long it shows.
struct BarNotice {
    std::optional<QString> text;
    int durationMs = 4000;
    // Counts the notices given: the same words given again after theirs went show again.
    quint64 serial = 0;
};

// When the app bar shows the spinner, the notice icon or nothing. A new notice (another text or
// another serial) starts its own duration; a redraw of the one given does not restart it. The
// duration runs while saving too.
class FeedbackState : public QObject {
    Q_OBJECT

public:
    enum class Shown { nothing, busy, notice };

    explicit FeedbackState(QObject* parent = nullptr);
    void setBusy(bool busy);
    void setNotice(const std::optional<QString>& text, int durationMs, quint64 serial = 0);
    void setNotice(const BarNotice& notice) { setNotice(notice.text, notice.durationMs, notice.serial); }

    Shown shown() const;
    const std::optional<QString>& notice() const { return m_notice; }

Q_SIGNALS:
    void changed();

private:
    bool m_busy = false;
    bool m_visible = false;
    std::optional<QString> m_notice;
    quint64 m_serial = 0;
    QTimer* m_hide;
};

} // namespace norvan
