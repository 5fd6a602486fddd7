#pragma once

#include "presentation/shell/sheet.h"
#include <QColor>
#include <QPalette>
#include <QString>
#include <functional>

class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;
class QScrollArea;
class QVBoxLayout;

namespace norvan {

class TerminalDraftScope;

// The pieces every prompt sheet is built from, so that they all look alike.

// The sheet's bold title ("promptTitle").
QLabel* sheetTitle(const QString& text, QWidget* parent);
// A touch-sized button with its object name.
QPushButton* sheetButton(const QString& text, const QString& id, QWidget* parent);
QPushButton* filledSheetButton(const QString& text, const QString& id, QWidget* parent);
// The back arrow that starts a page's top bar ("Volver"), touch-sized, in the parent's text colour.
QToolButton* pageBackButton(const QString& id, QWidget* parent);
// "Cancelar" and the confirm button, side by side at the right.
QHBoxLayout* answerButtons(Sheet* sheet, const QString& yesLabel, std::function<void()> submit);

// The layout of a sale dialog on `owner` (the sheet, or the form inside its session scope), its
// title added; and the column of its scrolling content.
QVBoxLayout* dialogLayout(QWidget* owner, const QString& title);
QVBoxLayout* contentColumn(QWidget* content, int spacing);
// Puts `form` on the sheet inside a scope of the session the sheet opened under: after a change
// of session the notice replaces it, and its close closes the sheet with no answer.
TerminalDraftScope* scopedForm(Sheet* sheet, QWidget* form, const QString& accessKey);
// Plain text that wraps; an error line is red and starts hidden.
QLabel* sheetText(const QString& text, const QString& id, QWidget* parent);
QLabel* sheetError(const QString& id, QWidget* parent);
// An error line that keeps its one line's room while hidden: a refused save neither grows the
// sheet nor moves its buttons.
QLabel* sheetRefusal(const QString& id, QWidget* parent);
// The sheet's content, `width` wide, scrolling when the window is lower than it.
QScrollArea* sheetScroll(QWidget* content, int width, QWidget* parent);
// A choice that shows chosen with the highlight; it never takes the focus. Lines too long for it
// lose their middle to "…"; its accessible name keeps the whole text.
QPushButton* sheetChip(const QString& text, const QString& id, QWidget* parent, int height = 56);
// A chip that never cuts its words: its minimum width is its whole text's, in the font and padding
// it is polished with (a row of them scrolls sideways instead).
void keepChipWhole(QPushButton* chip);
void setChipChosen(QPushButton* chip, bool chosen);
// A 56 × 56 minus or plus.
QPushButton* stepperKey(bool plus, const QString& id, const QString& tip, QWidget* parent);
// The theme's primary container: a light tint of the primary colour on the base.
QColor primaryContainer(const QPalette& palette);
// "Cancelar" (`<prefix>-cancel`, no answer) and the filled confirm button (`<prefix>-accept`).
QHBoxLayout* sheetActions(Sheet* sheet, const QString& prefix, const QString& yesLabel,
                          std::function<void()> submit, QPushButton** yes = nullptr);
// Buttons `columns` to a row, all as wide.
QGridLayout* buttonGrid(QWidget* parent, int columns);

// What a keyboard's keys do on a sheet with an amount or count keypad.
struct KeypadKeys {
    std::function<void()> enter;
    // A digit, "," or `eraseKey`, as the on-screen key of that name.
    std::function<void(const QString&)> press;
    QString eraseKey;   // what Backspace presses
    bool comma = false; // "," and "." press ","
    // None: Escape is the sheet's own.
    std::function<void()> escape{};
};
// True when the key was the keypad's; with Ctrl, Alt or Meta held it is always the sheet's.
bool keypadKeyPress(const QKeyEvent* event, const KeypadKeys& keys);

} // namespace norvan
