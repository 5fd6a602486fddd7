#pragma once

#include "shared/service_ui/service_host.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvan {

class ServiceNotes;

// Plain text that wraps (names and notes are never read as rich text).
QLabel* serviceText(const QString& text, QWidget* parent, const QString& id = {});
// Buttons of the service pages at touch size; the window's style sheet would replace a plain
// minimum size when it polishes them.
void serviceTouchButton(QPushButton* button, int minWidth = 56, int minHeight = 56);
// The filled button of a panel or a page.
void serviceFilledButton(QPushButton* button, int minWidth = 120);
// A 56-pixel square button of a top bar that shares its row with the fixed buttons.
void serviceSquareButton(QPushButton* button);
// The top bars' drawn symbols: a pencil, else a round arrow (refresh).
QIcon serviceBarIcon(bool pencil, const QColor& ink);
// A field that shows the option chosen and opens its rows as a sheet: 56 pixels high, the text at
// the left and an unfold chevron at the right.
QPushButton* servicePickerButton(const QString& id, QWidget* parent);
// A new empty list widget in place of `list`, named `id`, with its column. The old one is hidden
// and deleted later: it may hold the sender of the click that caused the redraw.
QVBoxLayout* freshList(QPointer<QWidget>& list, const QString& id, int spacing);

// A sheet opened for one session: while the notes' session key stays the one noted it shows its
// content, otherwise only "La sesión ha cambiado" with "Cerrar", which closes it without answer.
class ServiceSessionPanel : public ServicePanel {
    Q_OBJECT

public:
    ServiceSessionPanel(ServiceNotes& notes, std::optional<QString> key, QWidget* parent = nullptr);

    // The content's column; the content answers through `answer`.
    QVBoxLayout* column() const { return m_column; }
    QWidget* content() const { return m_content; }
    bool expired() const { return m_expired; }

    // The sheets of the notes page.
    static ServiceSessionPanel* quickNote(ServiceNotes& notes, const QStringList& texts);
    // "Para": the names as rows a finger hits, the current one marked; answers the index tapped.
    static ServiceSessionPanel* recipients(ServiceNotes& notes, const QStringList& names, int current);
    static ServiceSessionPanel* clearOld(ServiceNotes& notes, int count);
    static ServiceSessionPanel* templates(ServiceNotes& notes, const QStringList& texts);

private:
    void check();

    ServiceNotes& m_notes;
    std::optional<QString> m_key;
    QWidget* m_content;
    QVBoxLayout* m_column;
    bool m_expired = false;
};

} // namespace norvan
