#pragma once

#include "presentation/shell/sheet.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QStackedWidget;

namespace norvan {

// The terminal's page stack and the modal sheets over it. Sheets are children over a dimmed
// backdrop inside the one window, so the layers above the pages stay above them too.
class Navigator : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setHome(QWidget* page);
    QWidget* home() const;
    void push(QWidget* page);
    // Removes and deletes the top page; the home page stays.
    bool popPage();
    int pageCount() const;

    // Shows the sheet centred (or with its top-left corner at `at`) and hands back its answer.
    QFuture<QVariant> showSheet(Sheet* sheet, std::optional<QPoint> at = std::nullopt, bool dim = true);
    int sheetCount() const { return int(m_shown.size()); }
    Sheet* topSheet() const { return m_shown.isEmpty() ? nullptr : m_shown.last().sheet.data(); }

    bool aboveHome() const { return pageCount() > 1 || sheetCount() > 0; }
    // Escape: the top sheet answers no, else the top page goes unless it refuses ("refusesClose").
    bool closeTop();

Q_SIGNALS:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(QWidget* backdrop);
    void removeSheet(Sheet* sheet);

    QStackedWidget* m_pages;
    struct Shown {
        const Sheet* identity; // compared only: the sheet may be half destroyed
        QPointer<Sheet> sheet;
        QPointer<QWidget> backdrop;
        std::optional<QPoint> at;
    };
    QList<Shown> m_shown;
};

} // namespace norvan
