#pragma once

#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/timer_source.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace norvan {

class Navigator;

// The row of shortcut buttons at the top right of the window, over every page and dialog, with
// its notice bubble. It fills its layer and leaves every touch outside its buttons and its bubble
// to what lies below.
class FixedButtonsBar : public QWidget {
    Q_OBJECT

public:
    // `layer` is the terminal window's layer for the bar; `routes` what lies over the main screen.
    FixedButtonsBar(QWidget* layer, Navigator& routes, TimerSource& timers = TimerSource::system());

    const QStringList& shownNames() const { return m_names; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRedraw();
    void redraw();
    void noticeChanged();
    void tapped(const QString& name);

    QPointer<Navigator> m_routes;
    TimerSource& m_timers;
    TimerHandle m_noticeTimer;
    QStringList m_names;
    QHash<QString, QToolButton*> m_buttons;
    QHash<QString, QLabel*> m_badges;
    QLabel* m_bubble;
    bool m_redrawScheduled = false;
};

} // namespace norvan
