/*
 * Shows the products with one tick each and saves a tick through the host before it counts. The
 * page feeds the search text and the clicks to its model, and the model answers with two signals:
 * listChanged rebuilds just the rows, changed also updates the error line and the choice between
 * the list and the "session changed" notice. A click runs toggle, which marks the model as saving,
 * waits for the host and then updates the selection or the error. The session is checked before
 * the save and again after it, since it can end in between.
 */
#include "shared/service_ui/personal_favorites_page.h"

#include "shared/service_ui/service_panels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A magnifying glass drawn in the field's ink.
QIcon searchIcon(const QColor& ink) {
    // With a pixel ratio of 2, the 48 pixels are 24 logical units, and the drawing below uses
    // those units.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(4, 4, 11, 11));
    // The circle has its centre at 9.5 and a radius of 5.5, so its rim crosses the diagonal near
    // 13.4, where the handle begins.
    painter.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
    return QIcon(pixmap);
}

} // namespace

// m_selected copies the favourites out of m_inputs, not out of the moved-from parameter, so
// m_inputs must stay declared before it.
PersonalFavoritesModel::PersonalFavoritesModel(PersonalFavoritesInputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_selected(m_inputs.favorites) {}

QList<FavoriteProduct> PersonalFavoritesModel::visible() const {
    const QString wanted = m_search.toLower();
    QList<FavoriteProduct> shown;
    // An empty search is contained in any text, so it shows the whole list in the host's order.
    for (const FavoriteProduct& product : m_inputs.products)
        if (QString(product.name + QLatin1Char(' ') + product.code).toLower().contains(wanted))
            shown.append(product);
    return shown;
}

void PersonalFavoritesModel::setSearch(const QString& text) {
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT listChanged();
}

// A call made while another save runs, or without a valid session or a save function, ends here
// without a signal; the caller must restore its own tick.
QCoro::Task<void> PersonalFavoritesModel::toggle(QString productId, bool favorite) {
    if (!sessionValid() || m_saving || !m_inputs.setFavorite)
        co_return;
    // The page can be closed during the save, and the model goes with it; the guarded pointer then
    // turns null.
    const QPointer<PersonalFavoritesModel> self(this);
    m_saving = true;
    Q_EMIT changed();
    // The copy lives in the coroutine, so the function outlasts the model while the save is
    // awaited.
    const auto save = m_inputs.setFavorite;
    bool saved = false;
    bool failed = false;
    try {
        saved = co_await save(productId, favorite);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        m_error = QStringLiteral("No se pudo guardar. Conserva tus datos y reintenta.");
    } else if (sessionValid()) {
        // A result that arrives after the session ended changes neither the selection nor the
        // error, but saving still ends below.
        if (!saved) {
            m_error = QStringLiteral(
                "No se pudo guardar. Revisa la conexión y confirma cualquier operación pendiente.");
        } else {
            if (favorite)
                m_selected.insert(productId);
            else
                m_selected.remove(productId);
            // Cleared on success alone, so an earlier error stays in view while the next save
            // runs.
            m_error.reset();
        }
    }
    m_saving = false;
    Q_EMIT changed();
}

PersonalFavoritesPage::PersonalFavoritesPage(PersonalFavoritesInputs inputs, QWidget* trailing,
                                             QWidget* parent)
    : QWidget(parent), m_model(std::move(inputs)) {
    setObjectName(QStringLiteral("personal-favorites"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);

    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("‹"), this);
    back->setObjectName(QStringLiteral("favorites-back"));
    back->setAccessibleName(QStringLiteral("Volver"));
    serviceSquareButton(back);
    connect(back, &QPushButton::clicked, this, &PersonalFavoritesPage::backRequested);
    bar->addWidget(back);
    QLabel* title = serviceText(QStringLiteral("Mis favoritos"), this, QStringLiteral("favorites-title"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    bar->addWidget(title, 1);
    if (trailing)
        bar->addWidget(trailing);
    layout->addLayout(bar);

    m_changed = serviceText(QStringLiteral("La sesión cambió. Vuelve a entrar con tu usuario."), this,
                            QStringLiteral("favorites-session"));
    m_changed->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_changed, 1);

    // The notice and the body share the same place under the bar; redraw shows one of them at a
    // time.
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_body);
    m_search->setObjectName(QStringLiteral("favorites-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar artículo"));
    m_search->setAccessibleName(QStringLiteral("Buscar artículo"));
    m_search->setMinimumHeight(56);
    // A tall field draws an action's icon off centre: the icon sits in a layout on the field.
    auto* inside = new QHBoxLayout(m_search);
    inside->setContentsMargins(12, 0, 0, 0);
    auto* glass = new QLabel(m_search);
    glass->setPixmap(searchIcon(palette().color(QPalette::Text)).pixmap(24, 24));
    inside->addWidget(glass);
    inside->addStretch();
    // The typed text starts after the icon: 12 of margin plus 24 of icon width.
    m_search->setTextMargins(36, 0, 0, 0);
    column->addWidget(m_search);
    column->addWidget(serviceText(QStringLiteral("Solo cambia tus favoritos. La carta y los accesos de tus "
                                                 "compañeros no se modifican."),
                                  m_body));
    m_error = serviceText(QString(), m_body, QStringLiteral("favorites-error"));
    m_error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    column->addWidget(m_error);
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    m_listColumn = new QVBoxLayout(holder);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    // The stretch stays last and the list goes in above it at index 0, so a short list keeps to
    // the top.
    m_listColumn->addStretch();
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, &m_model, &PersonalFavoritesModel::setSearch);
    connect(&m_model, &PersonalFavoritesModel::listChanged, this, &PersonalFavoritesPage::redrawList);
    connect(&m_model, &PersonalFavoritesModel::changed, this, &PersonalFavoritesPage::redraw);
    // The first draw needs the widgets and the list column built above, so it comes last.
    redraw();
}

void PersonalFavoritesPage::redraw() {
    const bool valid = m_model.sessionValid();
    m_changed->setVisible(!valid);
    m_body->setVisible(valid);
    m_error->setText(m_model.error().value_or(QString()));
    m_error->setVisible(m_model.error().has_value());
    redrawList();
}

void PersonalFavoritesPage::redrawList() {
    QVBoxLayout* rows = freshList(m_list, QStringLiteral("favorites-list"), 0);
    PersonalFavoritesModel* model = &m_model;
    for (const FavoriteProduct& product : m_model.visible()) {
        auto* box = new QCheckBox(product.name, m_list);
        box->setObjectName(QStringLiteral("favorite-") + product.id);
        box->setMinimumHeight(64);
        box->setChecked(m_model.selected(product.id));
        // One save at a time: while it runs, the whole list is disabled, which matches the check
        // in toggle.
        box->setEnabled(!m_model.saving());
        // Copied for the handler, because product refers to an element of a list that is gone
        // after the loop.
        const QString id = product.id;
        // The tick shows what was saved: the model sets it again once the save answers.
        connect(box, &QCheckBox::clicked, this, [this, model, id](bool on) {
            // The click has already flipped the box. Rebuilding first puts the saved state back,
            // which also covers the case where toggle returns without emitting changed.
            redrawList();
            model->toggle(id, on).then([] {});
        });
        rows->addWidget(box);
    }
    m_listColumn->insertWidget(0, m_list);
}

} // namespace norvan
