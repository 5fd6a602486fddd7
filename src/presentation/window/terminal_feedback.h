#pragma once

#include "presentation/shell/feedback_state.h"

#include <QString>
#include <QWidget>

class QToolButton;
class QProgressBar;

namespace norvan {

class Prompts;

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
