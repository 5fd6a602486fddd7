#pragma once

#include "shared/service_ui/service_host.h"

namespace norvan {

class Navigator;
class Prompts;

// The service pages' host at the terminal: questions through the prompts, sheets and closes on
// the navigator that holds the page.
class NavigatorServiceHost : public ServiceHost {
public:
    explicit NavigatorServiceHost(Prompts& prompts) : m_prompts(prompts) {}

    QCoro::Task<QVariant> showSheet(QWidget* page, ServicePanel* panel) override;
    QCoro::Task<bool> ask(QWidget* page, ServiceQuestion question) override;
    bool isCurrent(const QWidget* page) const override;
    void leave(QWidget* page) override;

    static Navigator* navigatorOf(const QWidget* page);

private:
    Prompts& m_prompts;
};

} // namespace norvan
