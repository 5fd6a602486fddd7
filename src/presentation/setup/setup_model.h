#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

// The first-run form without widgets: four steps (business, owner, PIN, PIN again), their checks
// and the hand-over of the four values to the creator.
class SetupModel : public QObject {
    Q_OBJECT

public:
    using Create =
        std::function<QCoro::Task<void>(QString business, QString owner, QString pin, bool examples)>;

    // Opens the first-start restore page and ends when it closes; none in the public demo.
    using Restore = std::function<QCoro::Task<void>()>;

    // `databasePath` places the error log of a creation that failed unexpectedly.
    SetupModel(Create create, QString databasePath, Restore restore = {}, QObject* parent = nullptr);

    int step() const { return m_step; }
    bool saving() const { return m_saving; }
    bool moving() const { return m_moving; }
    bool examples() const { return m_examples; }
    void setExamples(bool on);
    // The text holders of the four steps; they keep their text while the steps change.
    QString text(int step) const { return m_texts[step]; }
    void setText(int step, const QString& text) { m_texts[step] = text; }

    // The check of a step's text: the message under its field, or none.
    std::optional<QString> check(int step, const QString& text) const;
    QString title() const;
    QString stepLabel() const { return QStringLiteral("Paso %1 de 4").arg(m_step + 1); }
    QString primaryLabel() const;
    bool backShown() const { return m_step > 0 || m_restore; }
    // The choice between a new bar and a copy comes first when a restore is offered.
    bool choiceShown() const { return m_restore && !m_createChosen; }
    void chooseCreate();
    // The restore page, with the page saving until it closes.
    QCoro::Task<void> restore();

    // Moves on after a valid step; on the last one hands the values over. Gives the check's
    // message when the step stays.
    std::optional<QString> proceed();
    void back();
    // The step change has been drawn.
    void settle();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> create();
    // Saving until the work ends, also when it fails (the failure goes on).
    QCoro::Task<void> savingWhile(std::function<QCoro::Task<void>()> work);
    void moveTo(int step);

    Create m_create;
    QString m_databasePath;
    Restore m_restore;
    bool m_createChosen = false;
    int m_step = 0;
    bool m_saving = false;
    bool m_moving = false;
    bool m_examples = false;
    QString m_texts[4];
};

} // namespace norvan
