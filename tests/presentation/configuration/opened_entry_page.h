#pragma once

#include "presentation/configuration/configuration_section.h"
#include "presentation/main/signed_in_state.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QCoreApplication>
#include <QPointer>

namespace norvan::test {

// The page of a configuration entry, opened from the hub onto a navigator as the main screen
// opens it (the owner signed in).
class OpenedEntryPage : public SignedInState {
protected:
    void openEntry(const QString& id) {
        navigator.setHome(new QWidget);
        navigator.resize(1280, 800);
        state->wiring().pageOpener = [this](QWidget* opened) -> QCoro::Task<void> {
            navigator.push(opened);
            co_return;
        };
        ConfigurationSection section(*state);
        awaitTask(section.hub()->model().open(id));
        const std::optional<Route> top = navigator.top();
        page = top ? top->widget.data() : nullptr;
    }
    // Cards rebuilt by a tap are deleted after it: look past them.
    template <typename T> T* find(const QString& id) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        T* found = page ? WindowProbe(*page).find<T>(id) : nullptr;
        EXPECT_TRUE(found) << id.toStdString();
        return found;
    }
    bool closed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    }

    Navigator navigator;
    QPointer<QWidget> page;
};

} // namespace norvan::test
