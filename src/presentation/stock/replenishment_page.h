#pragma once

#include "presentation/stock/replenishment_page_model.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvan {

// "Reposición": what this terminal cannot sell ("Agotados") and the shopping list ("Por comprar"),
// under the session it opened with. Drawn from its model at every change; it cannot be left while
// a change runs.
class ReplenishmentPage : public QWidget {
    Q_OBJECT

public:
    ReplenishmentPage(PosStore& store, Prompts& prompts, ReplenishmentPageModel::ChangeCallback change,
                      std::function<void()> close, QWidget* parent = nullptr);

    ReplenishmentPageModel& model() const { return *m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* appBar(QWidget* parent);
    QWidget* controls(QWidget* parent);
    void start(QCoro::Task<void> task);
    // The on-screen keyboard for the search, filtering as it types.
    void openSearch();
    void redraw();
    QWidget* list(QWidget* parent);
    QWidget* shortageCard(const Shortage& shortage, QWidget* parent);
    QWidget* entryCard(const ReplenishmentItem& entry, QWidget* parent);

    QString m_databasePath;
    std::function<void()> m_close;
    ReplenishmentPageModel* m_model;
    QWidget* m_content;
    QVBoxLayout* m_column = nullptr;
    QToolButton* m_back = nullptr;
    QPushButton* m_shortagesTab = nullptr;
    QPushButton* m_shoppingTab = nullptr;
    QToolButton* m_refresh = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_add = nullptr;
    QCheckBox* m_bought = nullptr;
    QPushButton* m_mark = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_error = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_list = nullptr;
    int m_listKind = -1; // 0 shortages, 1 pending, 2 bought: a redraw of the same keeps its place
};

} // namespace norvan
