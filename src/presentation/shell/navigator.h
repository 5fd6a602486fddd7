#pragma once

#include "presentation/shell/sheet.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

class QStackedWidget;
class QWindow;

namespace norvan {

enum class RouteKind {
    page,   // a full-screen page
    dialog, // a sheet: a dialog, a menu, a choice
};

// One entry of what lies over the home page, as navigation sees it.
struct Route {
    QString name;
    RouteKind kind = RouteKind::page;
    QPointer<QWidget> widget;
};

// The terminal's page stack and the modal sheets over it. Sheets are children over a dimmed
// backdrop inside the one window, so the layers above the pages stay above them too. Covers are
// full pages above the pages and the sheets (the sign-in grids): what was open stays beneath.
class Navigator : public QWidget {
    Q_OBJECT

public:
    // The fixed buttons' band at the top: sheets start below it so the bar stays reachable.
    static constexpr int sheetTop = 64;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setHome(QWidget* page);
    QWidget* home() const;
    void push(QWidget* page, const QString& route = {});
    // Removes and deletes the top page; the home page stays.
    bool popPage();
    int pageCount() const;
    // A page over every page and sheet; it goes when it is deleted.
    void showCover(QWidget* page, const QString& route = {});

    // Shows the sheet centred (or with its top-left corner at `at`) and hands back its answer.
    QFuture<QVariant> showSheet(Sheet* sheet, std::optional<QPoint> at = std::nullopt, bool dim = true);
    int sheetCount() const { return int(m_shown.size()); }
    Sheet* topSheet() const { return m_shown.isEmpty() ? nullptr : m_shown.last().sheet.data(); }

    bool aboveHome() const { return !m_routes.isEmpty(); }
    // The home page counts as one.
    int routeCount() const { return int(m_routes.size()) + (home() ? 1 : 0); }
    // What the user sees on top, or none over the home page alone.
    std::optional<Route> top() const;
    // What was opened just before the route that holds `widget`; none at the first or outside.
    QWidget* routeUnder(const QWidget* widget) const;
    // Asks the top route to close, which it may refuse: a sheet gives its own "no" (a sheet may
    // override that), a page is sent a close event it may ignore, and a page marked
    // "refusesClose" (a sign-in grid) must end by itself. False when nothing was above home or
    // the top refused.
    bool requestClose();

    // For `ms` after a sheet closes or a page or cover comes or goes, taps inside the navigator do
    // nothing, but on a sheet opened since: the second tap of a double tap must not act on what the
    // first one uncovered. A sheet that a tap opened (shown within `ms` of a release, that guard not
    // running) ignores the taps on it and beside it that come within `ms` of that release, by the
    // input's own time, and within the platform's double-tap distance of where it was: nor on what
    // the first one opened. 0 (the default, for tests that tap at once) turns it off.
    void setTapGuard(int ms);

Q_SIGNALS:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QWidget* backdrop);
    void removeSheet(Sheet* sheet);
    void addRoute(QWidget* widget, const QString& name, RouteKind kind, bool overlay, bool cover);
    void forget(const QObject* widget);
    void uncovered();
    bool droppedTap(QObject* watched) const;
    // On the window: the second tap of a double tap on a sheet its first tap opened, dropped.
    bool secondTapOnOpened(QEvent* event);
    bool guardRuns() const;
    // The application-wide filter stays only while the guard runs or a flow may go on.
    void watchInput();
    // With the guard on, the window's own input is watched for the last release: cheap, as the
    // window sees only input and its own events.
    void watchWindow();

    QStackedWidget* m_pages;
    struct Release {
        quint64 stamp; // the input's own time
        qint64 readAt; // on `m_clock`
        QPointF at;    // on the screen
    };
    struct Shown {
        const Sheet* identity; // compared only: the sheet may be half destroyed
        QPointer<Sheet> sheet;
        QPointer<QWidget> backdrop;
        std::optional<QPoint> at;
        QSize kept;           // the largest size it had: an open sheet never shrinks under the finger
        bool settled = false; // styled and measured once it showed: from then on it is kept
        qint64 openedAt = 0;  // on `m_clock`
        std::optional<Release> openingRelease; // the tap that opened it
    };
    QList<Shown> m_shown;
    struct Entry {
        Route route;
        const QObject* identity;
        bool overlay; // a sheet or a cover: above every page
        bool cover;
    };
    QList<Entry> m_routes; // in the order they were opened
    QElapsedTimer m_clock;
    int m_tapGuardMs = 0;
    qint64 m_uncoveredAt = -1;            // on `m_clock`; the guard runs while it is recent
    std::optional<Release> m_lastRelease; // the last release or touch end on the window
    QPointer<QWindow> m_window;
    bool m_filtering = false;
    // A sheet answered and nothing was pressed since: a question opened now is the flow's next step.
    bool m_flowGoesOn = false;
    // The context of the connections to the pages' and sheets' signals. QWidget's destructor
    // deletes the children after the members are gone: this member ends those connections
    // first, so no child's end calls into a half-destroyed navigator (a popped page or a closed
    // sheet whose deferred deletion is still pending is no longer in the lists above).
    QObject m_children;
};

} // namespace norvan
