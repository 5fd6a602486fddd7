#pragma once

#include "shared/service_ui/incoming_note_alert.h"

#include <QFrame>

class QScrollArea;

namespace norvan {

// The banner of an incoming note, drawn over every screen: who sent it, when, the text, who
// follows, and "Ocultar", "Ver notas" and "Leída". It keeps no state: every action goes to the
// model's functions.
class ServiceMessageAlert : public QFrame {
    Q_OBJECT

public:
    explicit ServiceMessageAlert(IncomingNoteAlert alert, QWidget* parent = nullptr);

    const IncomingNoteAlert& alert() const { return m_alert; }
    // The height it takes at `width` when nothing limits it.
    int naturalHeight(int width) const;

private:
    IncomingNoteAlert m_alert;
    QScrollArea* m_scroll;
    QWidget* m_buttons;
};

} // namespace norvan
