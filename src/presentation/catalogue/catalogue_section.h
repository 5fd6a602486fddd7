#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace norvan {

class PosAppState;

// "Tu carta", the "Artículos" section: the heading with its two buttons and the row of catalogue
// editors. Its buttons wait while the main screen is busy.
class CatalogueSection : public QWidget {
    Q_OBJECT

public:
    explicit CatalogueSection(PosAppState& state, QWidget* parent = nullptr);

private:
    void followBusy();

    PosAppState& m_state;
    QList<QPushButton*> m_actions;
};

} // namespace norvan
