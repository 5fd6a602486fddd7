#pragma once

#include "presentation/input/terminal_flag.h"
#include "presentation/prompts/sheet_prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "support/await_task.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace norvan::test {

// A window with the prompts as sheets. `run` opens a dialog through its Prompts call, lets `steps`
// tap it by identifier, closes it if it is still open, and gives back what the call answered.
struct SheetDriver {
    Navigator navigator;
    SheetPrompts prompts{&navigator};

    explicit SheetDriver(QSize size = {1280, 800}) {
        TerminalAccess::instance().set(QStringLiteral("session-a"));
        terminalUsesPhysicalKeyboard().set(false);
        navigator.setHome(new QWidget);
        navigator.resize(size);
        navigator.show();
        navigator.activateWindow();
    }
    ~SheetDriver() {
        while (navigator.sheetCount() > 0)
            navigator.requestClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A typed key marks the whole terminal as using a physical keyboard.
        terminalUsesPhysicalKeyboard().set(false);
    }

    template <typename T> T run(QCoro::Task<T> call, std::function<void(SheetDriver&)> steps) {
        QTimer::singleShot(0, &navigator, [this, steps = std::move(steps)] {
            steps(*this);
            // Still open (on purpose or after a failed step): closing it answers nothing.
            if (navigator.sheetCount() > 0)
                navigator.requestClose();
        });
        return awaitTask(std::move(call));
    }
    Sheet* sheet() const { return navigator.topSheet(); }
    template <typename W = QWidget> W* find(const QString& id) const {
        return sheet() ? test::WindowProbe(*sheet()).find<W>(id) : nullptr;
    }
    QString text(const QString& id) const {
        auto* label = find<QLabel>(id);
        return label ? label->text() : QStringLiteral("<no %1>").arg(id);
    }
    bool enabled(const QString& id) const {
        auto* w = find(id);
        return w && w->isEnabled();
    }
    void tap(const QString& id, int times = 1) {
        auto* button = find<QAbstractButton>(id);
        ASSERT_TRUE(button) << qPrintable(id);
        ASSERT_TRUE(button->isVisible()) << qPrintable(id);
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace norvan::test
