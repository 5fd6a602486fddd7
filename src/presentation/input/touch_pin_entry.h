#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvan {

using FieldValidator = std::function<std::optional<QString>(const QString&)>;

struct TouchPinEntryOptions {
    QString label;
    bool withConfirmation = false;
    QString confirmationLabel = QStringLiteral("Repite el PIN");
    QString fieldKey = QStringLiteral("pin-entry-field");
    FieldValidator validator;
    FieldValidator confirmationValidator;
    bool autofocus = true;
    int keyHeight = 64;
};

// One hidden digits-only field (optionally a second one to repeat it) and a pad that writes into
// whichever field is active. The pad keys never take the focus, so the field keeps the caret.
class TouchPinEntry : public QWidget {
    Q_OBJECT

public:
    explicit TouchPinEntry(TouchPinEntryOptions options, QWidget* parent = nullptr);

    QString text() const;
    QString confirmation() const;
    QLineEdit* field() const { return m_first; }
    QLineEdit* confirmationField() const { return m_second; }
    bool secondActive() const { return m_secondActive; }
    // Runs both validators and shows their errors under the fields.
    bool validate();
    void press(const QString& key);

Q_SIGNALS:
    // The last field was submitted (Enter on it).
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* makeField(const QString& id);
    void setSecondActive(bool on);
    QLineEdit* active() const { return m_secondActive ? m_second : m_first; }

    TouchPinEntryOptions m_options;
    QLineEdit* m_first;
    QLineEdit* m_second = nullptr;
    QLabel* m_firstError;
    QLabel* m_secondError = nullptr;
    QLabel* m_activeLabel;
    bool m_secondActive = false;
};

} // namespace norvan
