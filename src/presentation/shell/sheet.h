#pragma once

#include <QFuture>
#include <QPromise>
#include <QVariant>
#include <QWidget>

namespace norvan {

// A modal sheet's content. It answers once; a sheet closed without an answer answers null.
class Sheet : public QWidget {
    Q_OBJECT

public:
    explicit Sheet(QWidget* parent = nullptr);
    ~Sheet() override;

    QFuture<QVariant> result() { return m_promise.future(); }
    bool answered() const { return m_answered; }
    // Null until answered, and for a sheet closed without an answer.
    const QVariant& answer() const { return m_answer; }
    // A tap outside the sheet closes it with a null answer. The navigator turns it off at the
    // first edit inside the sheet: typed or chosen work goes only by «Cancelar» or Escape.
    bool dismissible() const { return m_dismissible; }
    void setDismissible(bool on) { m_dismissible = on; }
    // A question a flow waits on (a text, an amount, a PIN, a choice, a yes or no): opened as the
    // next step of a flow, it keeps the work behind it and a tap outside does not close it.
    bool question() const { return m_question; }
    void setQuestion(bool on) { m_question = on; }
    // Escape and "close the top page": the sheet's own "no".
    virtual void dismiss() { finish(QVariant()); }
    void finish(const QVariant& answer);
    // Sizes and centres the sheet again now, after `changed` (a widget inside it) grew or shrank.
    // A part just added to a shown layout counts, though Qt shows it only at the next turn of the
    // event loop. The sheet may grow but never shrinks while it is open (Navigator::place).
    void fitContent(QWidget* changed);
    // After a refused save: `error` scrolled into sight once laid out, and the field the refusal
    // names (none: the focus stays) focused.
    void revealRefusal(QWidget* error, QWidget* field = nullptr);
    // The name navigation knows it by ("terminal-navigation", …); empty for a plain question.
    const QString& routeName() const { return m_routeName; }
    void setRouteName(const QString& name) { m_routeName = name; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPromise<QVariant> m_promise;
    bool m_answered = false;
    QVariant m_answer;
    bool m_dismissible = true;
    bool m_question = false;
    QString m_routeName;
};

} // namespace norvan
