#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace norvan {

class CatalogueArticleList;
class CatalogueArticleModel;
class ChoicePicker;
class MainContext;

// The filter row and the article list of "Tu carta". The filters are the main screen's, so they
// outlive the section; the list follows every change of the screen data.
class CatalogueArticlePanel : public QWidget {
    Q_OBJECT

public:
    explicit CatalogueArticlePanel(MainContext& context, QWidget* parent = nullptr);

    // The search, the three selectors and the count; the section puts it in its upper block.
    QWidget* filterRow() const { return m_filterRow; }
    CatalogueArticleList* list() const { return m_list; }

private:
    void refill();
    void fillFamilies();

    MainContext& m_context;
    QWidget* m_filterRow;
    QLineEdit* m_search;
    ChoicePicker* m_family;
    ChoicePicker* m_view;
    ChoicePicker* m_order;
    QLabel* m_count;
    QLabel* m_empty;
    CatalogueArticleModel* m_model;
    CatalogueArticleList* m_list;
};

} // namespace norvan
