#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace norvan {

class PosPrintService;
class PosStore;
class PrintersPageModel;
class PrinterDevice;
class Prompts;
struct PrintTarget;

// "Impresoras": the owner's printers with their tests, and what each prints. Drawn from its model
// at every change; the editor opens as a sheet over it.
class PrintersPage : public QWidget {
    Q_OBJECT

public:
    PrintersPage(PosStore& store, PosPrintService& printer, Prompts& prompts, std::function<void()> close,
                 QWidget* parent = nullptr);

    PrintersPageModel& model() const { return *m_model; }

private:
    void redraw();
    QWidget* body();
    QWidget* deviceCard(const PrinterDevice& device, QWidget* parent);
    QWidget* assignmentCard(const PrintTarget& target, QWidget* parent);
    void showNotice(const QString& text, bool failed);

    PosStore& m_store;
    PrintersPageModel* m_model;
    QVBoxLayout* m_column;
    QWidget* m_add;
    QWidget* m_body = nullptr;
    int m_scrolled = 0; // the list's scroll, kept across redraws
};

} // namespace norvan
