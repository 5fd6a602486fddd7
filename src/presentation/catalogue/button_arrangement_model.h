#pragma once

#include "domain/family.h"
#include "domain/product.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// The sale-button order page without widgets: the families or the products in the order the sale
// screen shows them, the order mode, and the moves that fix an order as the manual one.
class ButtonArrangementModel : public QObject {
    Q_OBJECT

public:
    struct Mode {
        const char* key;
        const char* label;
    };
    struct ButtonRow {
        QString id;
        QString name;
        QString code;
        qint64 color = 0;
        QString subtitle; // "12 artículos · Cocina", or "Código 7"
    };
    // Units sold per product id; read only while the order is by best sellers.
    using BestSellers = std::function<QHash<QString, qint64>()>;

    static constexpr qint64 defaultColor = 0xFF3368A5;

    ButtonArrangementModel(PosStore& store, bool families, QObject* parent = nullptr);
    void setBestSellers(BestSellers read) { m_bestSellers = std::move(read); }

    bool isFamilies() const { return m_families; }
    // Switches the view: the search is cleared and everything read again.
    void setFamilies(bool families);
    QString search;
    const QString& familyFilter() const { return m_familyFilter; }
    void setFamilyFilter(const QString& id);
    // The modes the current view offers, and the one its drop-down shows.
    QList<Mode> modes() const;
    QString shownMode() const;
    const QList<Family>& families() const { return m_familyList; }

    // Every row of the view, in order; the ones the search lets through.
    const QList<ButtonRow>& rows() const { return m_rows; }
    QList<int> shownRows() const;
    bool canMove(int index, int step) const;
    const std::optional<QString>& error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }

    void load();
    // Saves the whole view's order with the row one place up (-1) or down (+1).
    void move(const QString& id, int step);
    void setMode(const QString& mode);

Q_SIGNALS:
    void changed();

private:
    void run(const std::function<void()>& change);
    void fail(std::exception_ptr failure);
    void arrange();

    PosStore& m_store;
    bool m_families;
    BestSellers m_bestSellers;
    QString m_familyFilter;
    QString m_mode = QStringLiteral("manual");
    QList<Family> m_familyList;
    QList<Product> m_products;
    QHash<QString, qint64> m_sold;
    QList<ButtonRow> m_rows;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_busy = false;
};

} // namespace norvan
