#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <optional>

class QTimer;
class QToolButton;
class QProgressBar;

namespace norvan {

class Prompts;

// When the app bar shows the spinner, the notice icon or nothing. A new notice text starts its
// own duration; the same text again does not restart it. The duration runs while saving too.
class FeedbackState : public QObject {
    Q_OBJECT

public:
    enum class Shown { nothing, busy, notice };

    explicit FeedbackState(QObject* parent = nullptr);
    void setBusy(bool busy);
    void setNotice(const std::optional<QString>& text, int durationMs);

    Shown shown() const;
    const std::optional<QString>& notice() const { return m_notice; }

Q_SIGNALS:
    void changed();

private:
    bool m_busy = false;
    bool m_visible = false;
    std::optional<QString> m_notice;
    QTimer* m_hide;
};

// The saving and notice indicator of the app bars: a 56×56 spinner while saving, a green check
// whose tap opens "Aviso del TPV" while a notice shows, else nothing.
class TerminalFeedback : public QWidget {
    Q_OBJECT

public:
    explicit TerminalFeedback(Prompts* prompts, QWidget* parent = nullptr);
    FeedbackState& state() { return m_state; }

private:
    void redraw();

    Prompts* m_prompts;
    FeedbackState m_state;
    QToolButton* m_busy;
    QToolButton* m_notice;
};

} // namespace norvan
