#pragma once

#include "presentation/navigator.h"
#include "presentation/prompts.h"

#include <QPointer>

namespace norvan {

// The one-button or two-button question as a sheet: title, text, buttons "promptYes" / "promptNo".
class ConfirmSheet : public Sheet {
    Q_OBJECT
public:
    explicit ConfirmSheet(const ConfirmRequest& request, QWidget* parent = nullptr);
    void dismiss() override { finish(false); }
};

// A list of options as buttons "promptOption0", "promptOption1"… and "promptNo".
class ChooseSheet : public Sheet {
    Q_OBJECT
public:
    explicit ChooseSheet(const ChooseRequest& request, QWidget* parent = nullptr);
};

// Prompts as sheets of the navigator. The keypads, PIN pad and named dialogs come with their screens.
class SheetPrompts : public Prompts {
public:
    explicit SheetPrompts(Navigator* navigator) : m_navigator(navigator) {}

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<int>> choose(ChooseRequest request) override;
    QCoro::Task<std::optional<QString>> text(TextRequest request) override;
    QCoro::Task<std::optional<qint64>> amount(AmountRequest request) override;
    QCoro::Task<std::optional<QString>> pin(PinRequest request) override;
    QCoro::Task<QVariant> named(QString name, QVariant arguments) override;

private:
    QPointer<Navigator> m_navigator;
};

} // namespace norvan
