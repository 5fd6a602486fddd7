#pragma once

#include <QListView>

namespace norvan {

class CatalogueArticleModel;

// The article list of "Tu carta": one card per article, drawn by a delegate, with its edit,
// options and archive buttons.
class CatalogueArticleList : public QListView {
    Q_OBJECT

public:
    enum class Action { edit, options, archive };

    CatalogueArticleList(CatalogueArticleModel* model, QWidget* parent = nullptr);

    // Where the row's button is, in the viewport's coordinates.
    QRect actionRect(int row, Action action) const;

Q_SIGNALS:
    void actionTriggered(int row, norvan::CatalogueArticleList::Action action);
};

} // namespace norvan
