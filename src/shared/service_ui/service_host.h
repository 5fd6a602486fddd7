#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace norvan {

// The content of a sheet that a service page shows through its host. It answers once; a sheet
// closed any other way answers an invalid value.
class ServicePanel : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    void answer(const QVariant& value) { Q_EMIT answered(value); }

Q_SIGNALS:
    void answered(const QVariant& value);
};

// A yes/no question; closing it by other means counts as no.
struct ServiceQuestion {
    QString title;
    QString text;
    QString yesLabel;
    QString noLabel;
    // The yes loses work ("Descartar y salir"): the no is the filled answer, and the focused one.
    bool safeNo = false;
};

// What the service pages need of the screen that shows them: the terminal's main screen
// implements it over its navigator, tests script it. `page` is the route as pushed.
class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    // Shows the panel as a sheet over the page (the host takes it) and yields its answer.
    virtual QCoro::Task<QVariant> showSheet(QWidget* page, ServicePanel* panel) = 0;
    virtual QCoro::Task<bool> ask(QWidget* page, ServiceQuestion question) = 0;
    // Nothing went over the page: it may be left.
    virtual bool isCurrent(const QWidget* page) const = 0;
    // Asks the page's route to close, as the fixed back does; the page may refuse.
    virtual void leave(QWidget* page) = 0;
};

} // namespace norvan
