#pragma once

#include "presentation/sale/ticket_rows.h"

#include <QAbstractListModel>
#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QToolButton;
class QPushButton;

namespace norvan {

class ElidedLabel;
class FlowLayout;
class SaleModel;
class TapFrame;

// One drawn row of the ticket: the entry with what its columns show.
struct TicketRowView {
    TicketRow row;
    QString code;
    QString status; // with the tariff name when the line has one
    quint32 color = 0;
    quint32 statusInk = 0; // 0: the muted ink of every state
    bool selected = false;
};

// The ticket's rows for the painted list; replaced whole at every redraw.
class TicketListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The rows point into `order`, which the model keeps.
    void setRows(std::shared_ptr<const TabOrder> order, QList<TicketRowView> rows, bool compact);
    const TicketRowView& at(int row) const { return m_rows.at(row); }
    bool compact() const { return m_compact; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const TabOrder> m_order;
    QList<TicketRowView> m_rows;
    bool m_compact = false;
};

// The upper left column: the account's header and pills, the lines by round, the item count.
class TicketPanel : public QWidget {
public:
    TicketPanel(SaleModel& sale, QWidget* parent = nullptr);

    void redraw();
    TicketListModel& model() { return *m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawHeader(const std::optional<TabOrder>& order);
    void showSelected();
    QPushButton* pill(const QString& id, const QString& text, const QString& style);

    SaleModel& m_sale;
    QLabel* m_label;
    QLabel* m_where;
    QWidget* m_pills;
    FlowLayout* m_pillRow;
    QToolButton* m_menu;
    QPushButton* m_namedBar;
    TapFrame* m_allergy;
    QLabel* m_allergyText;
    QWidget* m_headings;
    QListView* m_list;
    TicketListModel* m_model;
    QLabel* m_hint;
    QLabel* m_count;
    ElidedLabel* m_detail;
    QWidget* m_legend;
    QString m_builtHeader;
    int m_followed = -1;
    QString m_shownSelection; // the selected line and the row count last brought into view
};

} // namespace norvan
