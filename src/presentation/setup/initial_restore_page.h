#pragma once

#include "data/backups/copy_description.h"
#include "presentation/setup/initial_restore_model.h"

#include <QFrame>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace norvan {

class TouchPinEntry;

// The card of a chosen copy: what it holds, as its description says.
class InitialCopySummary : public QFrame {
    Q_OBJECT

public:
    InitialCopySummary(const CopyDescription& description, const QString& sourceName,
                       QWidget* parent = nullptr);
};

// Where a new installation picks a copy, sees what it holds, types the copy owner's PIN and
// restores it; the restore callback restarts the program.
class InitialRestorePage : public QWidget {
    Q_OBJECT

public:
    // Below this width the copy's card stands above the PIN field.
    static constexpr int sideBySideWidth = 900;

    InitialRestorePage(PosStore& store, Prompts& prompts, InitialRestoreModel::Restore restore,
                       QWidget* parent = nullptr);

    InitialRestoreModel& model() { return *m_model; }
    QWidget* copyBlock() const { return m_copyBlock; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The copy block follows its holder's width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void buildCopyBlock();
    void arrangeCopyBlock();

    InitialRestoreModel* m_model;
    QToolButton* m_back = nullptr;
    QPushButton* m_choose;
    QProgressBar* m_progress;
    QLabel* m_error;
    // Under the PIN while a copy is shown, its room kept: a refusal moves neither card nor pad.
    QLabel* m_pinError = nullptr;
    QWidget* m_copyHolder;
    QWidget* m_copyBlock = nullptr;
    QBoxLayout* m_copyLayout = nullptr;
    const InitialBackupRestore* m_shownCopy = nullptr;
    TouchPinEntry* m_pinEntry = nullptr;
    QLabel* m_done;
    QPushButton* m_confirm;
};

} // namespace norvan
