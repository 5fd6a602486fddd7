#pragma once

#include "presentation/window/terminal_window_menu.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

namespace norvan {

// The program's icon, drawn at the given width.
QPixmap applicationIcon(int width);

// The program icon at the top left of a screen that opens the window menu.
class TerminalWindowMenuAnchor : public QAbstractButton {
    Q_OBJECT

public:
    explicit TerminalWindowMenuAnchor(int iconWidth = 40, bool showLabel = true, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    int m_iconWidth;
    bool m_showLabel;
    QPointer<TerminalWindowMenu> m_menu;
};

} // namespace norvan
