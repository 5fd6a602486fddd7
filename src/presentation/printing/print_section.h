#pragma once

#include "domain/print_job.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace norvan {

class MainContext;
struct PrintJobCard;

// "Impresión": every preparation ticket not surely printed, with what can be done about it. Built
// from the main screen's rows; the cards are made again only when the rows change.
class PrintSection : public QWidget {
    Q_OBJECT

public:
    explicit PrintSection(MainContext& context, QWidget* parent = nullptr);

    void redraw();

private:
    void rebuild();
    QWidget* card(const PrintJobCard& shown, const PrintJob& job, QWidget* parent);

    MainContext& m_context;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QList<PrintJob> m_builtJobs;
    bool m_builtManager = false;
    bool m_built = false;
    QList<QPushButton*> m_actions;
};

} // namespace norvan
