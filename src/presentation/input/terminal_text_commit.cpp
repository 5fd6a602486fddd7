/*
 * Wraps a dialog's content in a marker widget holding a submit callback, which code that knows
 * only a field can find by walking up its parents.
 */
#include "presentation/input/terminal_text_commit.h"

#include <QVBoxLayout>

namespace norvan {

TerminalTextCommit::TerminalTextCommit(std::function<void()> commit, QWidget* child, QWidget* parent)
    : QWidget(parent), m_commit(std::move(commit)) {
    setObjectName(QStringLiteral("terminalTextCommit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

TerminalTextCommit* TerminalTextCommit::enclosing(QWidget* field) {
    // The walk starts at the parent, so the field itself is never matched; a null field finds
    // nothing.
    for (QWidget* w = field ? field->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* marker = qobject_cast<TerminalTextCommit*>(w))
            return marker;
    return nullptr;
}

bool TerminalTextCommit::commitAround(QWidget* field) {
    TerminalTextCommit* marker = enclosing(field);
    if (!marker)
        return false;
    marker->commit();
    return true;
}

void TerminalTextCommit::commit() const {
    // Calling an empty std::function would throw, so a marker without a callback does nothing.
    if (m_commit)
        m_commit();
}

} // namespace norvan
