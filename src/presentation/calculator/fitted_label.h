#pragma once

#include <QLabel>

namespace norvan {

// One line of plain text in the largest point size up to its font's that fits the width; past
// the smallest size it is cut in the middle.
class FittedLabel : public QLabel {
    Q_OBJECT

public:
    FittedLabel(int largestPointSize, int smallestPointSize, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString m_full;
    int m_largest;
    int m_smallest;
};

} // namespace norvan
