#pragma once

#include "support/eventually.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace norvan::test {

// Reaches a window's widgets by their key (the object name), the way a widget test taps and reads
// them.
class WindowProbe {
public:
    explicit WindowProbe(const QWidget& root) : root_(root) {}

    template <typename T = QWidget> T* find(const QString& id) const { return root_.findChild<T*>(id); }
    template <typename T = QWidget> T* find() const { return root_.findChild<T*>(); }
    // Every widget of the type, with the key or a key the pattern matches: a list's rows, a pad's
    // keys.
    template <typename T = QWidget> QList<T*> all() const { return root_.findChildren<T*>(); }
    template <typename T = QWidget> QList<T*> all(const QString& id) const {
        return root_.findChildren<T*>(id);
    }
    template <typename T = QWidget> QList<T*> all(const QRegularExpression& keys) const {
        return root_.findChildren<T*>(keys);
    }
    bool shown(const QString& id) const {
        QWidget* widget = find(id);
        return widget && widget->isVisible();
    }
    // Waits until the button shows and can be tapped: screens arrive on the event loop.
    void click(const QString& id) {
        QAbstractButton* button = nullptr;
        ASSERT_EVENTUALLY((button = find<QAbstractButton>(id)) && button->isVisible() && button->isEnabled())
            << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A press and release on the widget once it is there and showing (screens arrive on the event
    // loop): a key of a pad, a close cross, a tool button, a tile.
    void tap(const QString& id) {
        QWidget* widget = nullptr;
        ASSERT_EVENTUALLY((widget = find(id)) && widget->isVisible()) << id.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Types into the field key by key, as a keyboard would (`type` pastes).
    void typeInto(const QString& id, const QString& text) {
        QWidget* field = find(id);
        ASSERT_TRUE(field) << id.toStdString();
        QTest::keyClicks(field, text);
    }
    // A label's text; empty when there is no such label.
    QString text(const QString& id) const {
        auto* label = find<QLabel>(id);
        return label ? label->text() : QString();
    }
    // Fills a field as a paste would, once it shows.
    void type(const QString& id, const QString& value) {
        QLineEdit* field = nullptr;
        ASSERT_EVENTUALLY((field = find<QLineEdit>(id)) && field->isVisible()) << id.toStdString();
        field->setText(value);
    }

private:
    const QWidget& root_;
};

} // namespace norvan::test
