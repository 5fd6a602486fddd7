#pragma once

#include <QLabel>

namespace norvan {

// One line of plain text cut with an ellipsis only when it does not fit the width the label has
// now; the whole text is its tooltip while it is cut.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // Shorter wordings of the same text, longest first: the first that fits is shown whole before
    // the shortest is cut.
    void setFullText(const QString& text, const QStringList& shorter);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    QString m_full;
    QStringList m_shorter;
};

} // namespace norvan
