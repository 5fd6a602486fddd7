#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"

#include <QScrollArea>

class QLineEdit;
class QVBoxLayout;

namespace norvan {

class FloorEditorDraft;
class Prompts;

// The floor editor's side panel: the selected drawing's, else the selected table's, else the
// current zone's. Rebuilt from the draft at every change; the three text fields live across
// rebuilds, so typing keeps its place.
class FloorEditorPanels : public QScrollArea {
    Q_OBJECT

public:
    static const QList<quint32> palette;

    FloorEditorPanels(FloorEditorDraft& draft, Prompts& prompts, QWidget* parent = nullptr);

    void redraw();

private:
    QWidget* roomPanel();
    QWidget* tablePanel(const DiningTable& table);
    QWidget* itemPanel(const FloorItem& item);
    QLineEdit* field(const QString& id, int maxLength);

    FloorEditorDraft& m_draft;
    Prompts& m_prompts;
    QLineEdit* m_tableName;
    QLineEdit* m_roomName;
    QLineEdit* m_itemLabel;
    QWidget* m_content = nullptr;
    QString m_shownRecord; // the record the panel shows, to keep its scroll while it stays
};

} // namespace norvan
