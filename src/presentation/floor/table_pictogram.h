#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace norvan {

// A small table with four seats in a state's colour, its label inside (or, without one, an icon
// glyph): the from and to of the move pages.
class TablePictogram : public QWidget {
    Q_OBJECT
public:
    TablePictogram(QString label, QColor color, QString icon = {}, int size = 76, QWidget* parent = nullptr);
    void set(QString label, QColor color, QString icon = {});
    const QString& label() const { return m_label; }
    const QColor& color() const { return m_color; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
    QString m_icon;
    int m_size;
};

} // namespace norvan
