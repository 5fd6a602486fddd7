#pragma once

#include "presentation/prompts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QLayout;
class QResizeEvent;
class QWidget;

namespace norvan {

// A touch-sized field that shows the option chosen and opens the options as a sheet of big rows
// (`Prompts::choose`): a desktop drop-down has rows a finger misses and turns under a scrolling
// wheel. The caller connects its `clicked` to `pickChoice`.
QPushButton* pickerButton(const QString& id, QWidget* parent);

// A chip (`sheetChip`) as wide as its whole text, never cut: for a few short choices side by side.
QPushButton* wholeChip(const QString& text, const QString& id, QWidget* parent, int height = 52);

// The options as rows with the current one marked; the index chosen, none when cancelled or when
// the current one was tapped again.
QCoro::Task<std::optional<int>> pickChoice(Prompts& prompts, QString title, QStringList options, int current);

// A `pickerButton` that keeps its own options (text and stored value), shows the current one and
// asks `pickChoice` when tapped: the touch form of a drop-down, with the calls a form made on one.
// `activated` is the person's choice only; `currentIndexChanged` any change, as a drop-down's.
class ChoicePicker : public QPushButton {
    Q_OBJECT
public:
    ChoicePicker(Prompts& prompts, const QString& id, const QString& title, QWidget* parent);

    void addItem(const QString& text, const QVariant& data = {});
    void addItems(const QStringList& texts);
    void clear();
    int count() const { return int(m_items.size()); }
    int currentIndex() const { return m_current; }
    // The first option becomes the current one as it is added, as a drop-down's does.
    void setCurrentIndex(int index);
    QString currentText() const { return itemText(m_current); }
    QVariant currentData() const { return itemData(m_current); }
    QString itemText(int index) const;
    QVariant itemData(int index) const;
    int findData(const QVariant& data) const;
    int findText(const QString& text) const;
    QStringList texts() const;
    // As wide as the whole current option: a cut one would keep the field narrow once cut. After
    // `keepWidestWidth`, as wide as the widest option whichever is chosen.
    QSize sizeHint() const override;
    // For a filter among others in a flow: a width that followed the choice moved the fields after
    // it, and the next tap landed on another one.
    void keepWidestWidth();

Q_SIGNALS:
    void activated(int index);
    void currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> pick();
    // A push button's own measure of a whole text.
    QSize measure(const QString& text) const;
    // The current option, cut with "…" to the width the field has, whole in its tooltip.
    void showCurrent();

    struct Item {
        QString text;
        QVariant data;
    };
    Prompts& m_prompts;
    QString m_title;
    QList<Item> m_items;
    int m_current = -1;
    QString m_shown;
    bool m_asking = false;
    bool m_widest = false;
};

// A picker under its caption, added to `row` (a filter row's); the list's title is the caption.
ChoicePicker* captionedPicker(Prompts& prompts, const QString& caption, const QString& id, QWidget* parent,
                              QLayout* row);

} // namespace norvan
