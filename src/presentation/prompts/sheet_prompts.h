#pragma once

#include "presentation/shell/navigator.h"
#include "presentation/input/touch_pin_entry.h"
#include "presentation/input/touch_text_entry.h"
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

// A list of options as rows "promptOption0", "promptOption1"… and "promptNo".
class ChooseSheet : public Sheet {
    Q_OBJECT
public:
    explicit ChooseSheet(const ChooseRequest& request, QWidget* parent = nullptr);
};

class TerminalDraftScope;

// The PIN prompt and the PIN dialog: a PIN pad, "promptNo" and the confirm button "promptYes".
// The answer is the PIN typed; it is never shown, stored or logged here.
struct PinSheetOptions {
    QString title;
    QString label = QStringLiteral("PIN · 6 a 12 cifras");
    QString submitLabel = QStringLiteral("Confirmar");
    bool newPin = false;      // a second field that must repeat the first
    bool dismissible = true;  // a tap outside answers nothing
    bool sessionGuard = false; // closes with nothing once the staff session changes
};

class PinSheet : public Sheet {
    Q_OBJECT
public:
    explicit PinSheet(PinSheetOptions options, QWidget* parent = nullptr);
    TouchPinEntry* entry() const { return m_entry; }
    void submit();

private:
    TouchPinEntry* m_entry;
    TerminalDraftScope* m_scope = nullptr;
};

struct TextDialogOptions {
    QString title;
    QString label;
    QString initial;
    bool required = true;
    bool secret = false;
    FieldValidator validator; // when given, it alone decides (also on an empty text)
    int maxLength = 0;        // user-perceived characters; 0: no limit
    bool amount = false;      // "," and "." both type the decimal comma
};

// One line of text on the touch keyboard (or a secret on the PIN pad) under the staff session it
// opened with. Answers the text trimmed at both ends; field "promptField", error line "promptError".
class TextSheet : public Sheet {
    Q_OBJECT
public:
    explicit TextSheet(TextDialogOptions options, QWidget* parent = nullptr);
    TouchTextEntry* entry() const { return m_entry; }
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString currentText() const;

    TextDialogOptions m_options;
    TouchTextEntry* m_entry = nullptr;
    TouchPinEntry* m_pin = nullptr;
    TerminalDraftScope* m_scope;
};

QCoro::Task<std::optional<QString>> textDialog(QPointer<Navigator> navigator, TextDialogOptions options);
// Cents typed as an amount ("0,00" to start), or nothing.
QCoro::Task<std::optional<qint64>> amountDialog(QPointer<Navigator> navigator, QString title, QString label,
                                                std::optional<qint64> initialCents = std::nullopt);
QCoro::Task<std::optional<QString>> showTouchPinPrompt(QPointer<Navigator> navigator, QString title, QString label,
                                                       QString submitLabel = QStringLiteral("Confirmar"),
                                                       bool barrierDismissible = true);
// Verify an existing PIN, or (newPin) type a new one twice. The caller checks it against the staff.
QCoro::Task<std::optional<QString>> pinDialog(QPointer<Navigator> navigator, bool newPin);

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
