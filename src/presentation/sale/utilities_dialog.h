#pragma once

#include "presentation/sale/utilities_model.h"
#include "presentation/shell/sheet.h"

#include <QList>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace norvan {

class FlowLayout;

// "Acciones": every action without a key of its own, as large tiles one section at a time, with a
// search across the sections. A full page that answers the index of the tile tapped (an int), or
// nothing for "Volver"; it runs nothing itself.
class UtilitiesDialog : public Sheet {
    Q_OBJECT

public:
    explicit UtilitiesDialog(UtilitiesRequest request, QWidget* parent = nullptr);

    const UtilitiesModel& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* topBar();
    QWidget* sectionColumn();
    void redraw();
    void redrawSections();

    UtilitiesModel m_model;
    QWidget* m_column = nullptr;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_sectionList = nullptr;
    QLabel* m_headingIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
};

} // namespace norvan
