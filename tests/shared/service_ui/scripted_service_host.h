#pragma once

#include "shared/service_ui/service_host.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QList>
#include <QPointer>

namespace norvan::test {

// A page stack as the navigator keeps it, whose questions and sheets wait for the test. A sheet
// lies over the page until it is answered; a question is asked beside the stack, as scripted
// prompts are, so a back while it waits reaches the page.
class ScriptedServiceHost : public ServiceHost {
public:
    // Pages left open go too: one outliving the test's notes would redraw from them in a later
    // case of the same process.
    ~ScriptedServiceHost() override {
        for (const QPointer<ServicePanel>& panel : m_panels)
            delete panel.data();
        for (const QPointer<QWidget>& page : m_pages)
            delete page.data();
    }

    void push(QWidget* page) { m_pages.append(page); }
    // Removes the top page without asking it.
    void popPage() {
        if (!m_pages.isEmpty())
            delete m_pages.takeLast().data();
    }
    // The navigator's close of the top route: a sheet or question answers no, a page may refuse.
    bool requestClose() {
        if (sheet()) {
            finishSheet(QVariant());
            return true;
        }
        if (m_pages.isEmpty() || !m_pages.last())
            return false;
        QCloseEvent event;
        QCoreApplication::sendEvent(m_pages.last(), &event);
        if (!event.isAccepted())
            return false;
        m_pages.takeLast()->deleteLater();
        return true;
    }

    QCoro::Task<QVariant> showSheet(QWidget*, ServicePanel* panel) override {
        QFutureInterface<QVariant> answered;
        answered.reportStarted();
        m_sheet = answered;
        m_panels.append(panel);
        QObject::connect(panel, &ServicePanel::answered, panel,
                         [this](const QVariant& value) { finishSheet(value); });
        const QVariant value = co_await answered.future();
        co_return value;
    }
    QCoro::Task<bool> ask(QWidget*, ServiceQuestion question) override {
        QFutureInterface<bool> answered;
        answered.reportStarted();
        m_question = answered;
        questions.append(question);
        co_return co_await answered.future();
    }
    bool isCurrent(const QWidget* page) const override {
        return !sheet() && !m_pages.isEmpty() && m_pages.last() == page;
    }
    void leave(QWidget* page) override {
        if (isCurrent(page))
            requestClose();
    }

    bool asking() const { return m_question.has_value(); }
    void answer(bool yes) {
        QFutureInterface<bool> question = *m_question;
        m_question.reset();
        question.reportResult(yes);
        question.reportFinished();
    }
    // The sheet on show, none when it was answered.
    ServicePanel* sheet() const { return m_sheet && !m_panels.isEmpty() ? m_panels.last().data() : nullptr; }
    void finishSheet(const QVariant& value) {
        if (!m_sheet)
            return;
        QFutureInterface<QVariant> sheet = *m_sheet;
        m_sheet.reset();
        if (ServicePanel* panel = m_panels.last())
            panel->deleteLater();
        sheet.reportResult(value);
        sheet.reportFinished();
    }

    QList<ServiceQuestion> questions;

private:
    QList<QPointer<QWidget>> m_pages;
    std::optional<QFutureInterface<bool>> m_question;
    std::optional<QFutureInterface<QVariant>> m_sheet;
    QList<QPointer<ServicePanel>> m_panels;
};

} // namespace norvan::test
