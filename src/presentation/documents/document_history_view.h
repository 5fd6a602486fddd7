#pragma once

#include "presentation/documents/document_history_model.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvan {

class ChoicePicker;
class MainContext;

// The history: filters, totals and the list of documents; a tile opens the document's page and
// the list comes back to the same place when that page changed something.
class DocumentHistoryView : public QWidget {
    Q_OBJECT

public:
    DocumentHistoryView(MainContext& context, HistoryPeriod period, QString type, std::optional<QString> hint,
                        QWidget* parent = nullptr);

    DocumentHistoryModel& model() const { return *m_model; }
    QScrollArea* list() const { return m_list; }
    void open(const DocumentRow& row);
    // Reloads with at least the rows shown and, once laid out, returns to the offset it had.
    void reloadKeepingPlace();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* filters();
    void redraw();
    void drawTotals();
    void fitFilters();
    void drawList();
    void scrolled(int value);

    MainContext& m_context;
    DocumentHistoryModel* m_model;
    bool m_started = false;
    QScrollArea* m_filterArea = nullptr;
    QLineEdit* m_search = nullptr;
    QList<QPushButton*> m_periodChips;
    QList<QPushButton*> m_typeChips;
    ChoicePicker* m_employees = nullptr;
    ChoicePicker* m_methods = nullptr;
    QWidget* m_totals = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listState = nullptr; // the error, the spinner or the empty sentence
    int m_keptOffset = -1;          // where the list goes once laid out; -1: where it is
    bool m_toTop = false;
};

// "Tickets y documentos": the history under a top bar, full screen.
class DocumentHistoryPage : public QWidget {
    Q_OBJECT

public:
    DocumentHistoryPage(MainContext& context, HistoryPeriod period, QString type, std::optional<QString> hint,
                        std::function<void()> close, QWidget* parent = nullptr);

    DocumentHistoryView* view() const { return m_view; }

private:
    DocumentHistoryView* m_view;
};

} // namespace norvan
