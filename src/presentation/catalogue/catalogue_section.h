#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace norvan {

class MainContext;

// "Tu carta", the "Artículos" section: the heading with its two buttons and the row of catalogue
// editors. Its buttons wait while the main screen is busy.
class CatalogueSection : public QWidget {
    Q_OBJECT

public:
    explicit CatalogueSection(MainContext& context, QWidget* parent = nullptr);

private:
    void followBusy();

    MainContext& m_context;
    QList<QPushButton*> m_actions;
};

} // namespace norvan
