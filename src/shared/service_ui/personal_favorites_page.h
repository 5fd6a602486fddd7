#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace norvan {

struct FavoriteProduct {
    QString id;
    QString name;
    QString code; // may be empty
};

// What the host gives the favourites page; it keeps what it passes, the page copies it.
struct PersonalFavoritesInputs {
    QList<FavoriteProduct> products;
    QSet<QString> favorites;
    // True while the session the page was opened in is still the current one.
    std::function<bool()> sessionValid;
    // Saves one change; true when saved. A refusal throws.
    std::function<QCoro::Task<bool>(QString productId, bool favorite)> setFavorite;
};

// The signed-in employee's own favourites: a search over the products and one tick per product,
// changed only once the host confirms the save.
class PersonalFavoritesModel : public QObject {
    Q_OBJECT

public:
    explicit PersonalFavoritesModel(PersonalFavoritesInputs inputs, QObject* parent = nullptr);

    bool sessionValid() const { return m_inputs.sessionValid && m_inputs.sessionValid(); }
    // Products whose name, a blank and the code, lower-cased, hold the search; no accent folding.
    QList<FavoriteProduct> visible() const;
    bool selected(const QString& productId) const { return m_selected.contains(productId); }
    bool saving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    QCoro::Task<void> toggle(QString productId, bool favorite);
    // The host's session notifier fired.
    void sessionChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
    void listChanged();

private:
    PersonalFavoritesInputs m_inputs;
    QSet<QString> m_selected;
    QString m_search;
    bool m_saving = false;
    std::optional<QString> m_error;
};

// "Mis favoritos": draws its model; the back button asks the host to leave.
class PersonalFavoritesPage : public QWidget {
    Q_OBJECT

public:
    // `trailing` ends the top bar (the terminal's gap under its fixed buttons).
    PersonalFavoritesPage(PersonalFavoritesInputs inputs, QWidget* trailing, QWidget* parent = nullptr);

    PersonalFavoritesModel& model() { return m_model; }
    // The host's session notifier fires here.
    void sessionChanged() { m_model.sessionChanged(); }

Q_SIGNALS:
    void backRequested();

private:
    void redraw();
    void redrawList();

    PersonalFavoritesModel m_model;
    QWidget* m_body;
    QLabel* m_changed;
    QLineEdit* m_search;
    QLabel* m_error;
    QPointer<QWidget> m_list;
    QVBoxLayout* m_listColumn;
};

} // namespace norvan
