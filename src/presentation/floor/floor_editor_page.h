#pragma once

#include "presentation/floor/floor_editor_draft.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace norvan {

class AccessScope;
class FloorEditorCanvas;
class FloorEditorPanels;
class PosStore;
class Prompts;

// "Editar salón": the whole floor plan edited as a draft and saved in one step. It closes itself
// with true after a save and false after a discard; a back request with nothing to lose closes it
// with none. The draft belongs to the page, not to the gated content, so a refusal keeps it.
class FloorEditorPage : public QWidget {
    Q_OBJECT

public:
    using Close = std::function<void(std::optional<bool> saved)>;

    FloorEditorPage(PosStore& store, Prompts& prompts, std::optional<QString> roomId, Close close,
                    const FloorEditorDraft::Reader& reader = FloorEditorDraft::readPlan,
                    QWidget* parent = nullptr);

    FloorEditorDraft& draft() { return *m_draft; }
    // None while the access gate refuses.
    FloorEditorCanvas* canvas() const;

    QCoro::Task<void> discard();
    void save();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content(QWidget* parent);
    QWidget* appBar(QWidget* parent);
    QWidget* toolbar(QWidget* parent);
    QWidget* bottomBar(QWidget* parent);
    void redraw();
    void redrawToolbar();
    void finish(std::optional<bool> saved);

    PosStore& m_store;
    Prompts& m_prompts;
    Close m_close;
    FloorEditorDraft* m_draft;
    AccessScope* m_scope = nullptr;
    bool m_finished = false;
    // The gated content's parts; gone while the gate refuses.
    QPointer<FloorEditorCanvas> m_canvas;
    QPointer<FloorEditorPanels> m_panels;
    QPointer<QWidget> m_toolbar;
    QHBoxLayout* m_rooms = nullptr;
    QList<QPushButton*> m_toolbarButtons;
    QPointer<QPushButton> m_closeButton;
    QPointer<QLabel> m_status;
    QPointer<QPushButton> m_discard;
    QPointer<QPushButton> m_save;
};

} // namespace norvan
