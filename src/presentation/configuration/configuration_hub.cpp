/*
 * Draws the configuration as a search field above a body with group buttons and a content area,
 * which shows either a list of entry cards or one open page. The model holds the state: typing,
 * group buttons, cards and the back button only call it, and its changed signal runs redraw(),
 * which rebuilds the buttons and, where needed, the content. rebuildFrame() makes the body that
 * both are placed in, so it has to run before the first redraw() and be followed by one each time.
 * Resizing across a width limit does both again. Replaced widgets go through dropLater(), and the
 * lists that point to them are emptied with them.
 */
#include "presentation/configuration/configuration_hub.h"

#include "presentation/shell/page_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A card that answers a tap; disabled while another entry's action runs.
class EntryCard : public TapFrame {
public:
    explicit EntryCard(QWidget* parent) : TapFrame(parent) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(72);
    }
};

QLabel* boldLabel(const QString& text, QWidget* parent, qreal scale) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Deletion waits for the event loop because a redraw can start in the click handler of the very
// button or card being replaced. Hiding it at once takes it off the screen and out of the layout's
// space until then. Null is accepted, as there is no body or content the first time.
void dropLater(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace

Symbol configurationSymbol(ConfigurationIcon icon) {
    using I = ConfigurationIcon;
    // There is no default label, so a compiler that checks enum switches can report a newly added
    // meaning. The return after the switch serves values outside the enumerators.
    switch (icon) {
    case I::shopFront:
        return Symbol::business;
    case I::till:
        return Symbol::sale;
    case I::payments:
        return Symbol::cash;
    case I::people:
        return Symbol::people;
    case I::devices:
        return Symbol::devices;
    case I::printer:
        return Symbol::printing;
    case I::menuBook:
        return Symbol::articles;
    case I::cutlery: // quick modifiers and comments
        return Symbol::comments;
    case I::cloud:
        return Symbol::cloud;
    case I::document:
        return Symbol::tickets;
    case I::clock:
        return Symbol::clock;
    case I::shield:
        return Symbol::shield;
    case I::personAdd:
        return Symbol::personAdd;
    case I::pinField:
        return Symbol::administration;
    case I::lockClock:
        return Symbol::lock;
    case I::priceTag:
        return Symbol::priceTag;
    case I::download:
        return Symbol::importFile;
    case I::table:
        return Symbol::floor;
    case I::dashboard:
        return Symbol::buttons;
    case I::designTools:
        return Symbol::design;
    case I::numberedList:
        return Symbol::numbering;
    case I::upload:
        return Symbol::save;
    case I::restore:
        return Symbol::restore;
    case I::installUpdate:
        return Symbol::update;
    case I::checklist:
        return Symbol::checklist;
    case I::mortarboard:
        return Symbol::training;
    case I::history:
        return Symbol::history;
    case I::diagnostics:
        return Symbol::help;
    }
    return Symbol::settings;
}

// The search field and its connections come first, as redraw() reads the field. rebuildFrame()
// then creates the layouts that redraw() fills.
ConfigurationHub::ConfigurationHub(QList<ConfigurationEntry> entries, Starter start, QWidget* parent)
    : QWidget(parent), m_model(std::move(entries)), m_start(std::move(start)) {
    setObjectName(QStringLiteral("configuration-hub"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Buscar en toda la configuración"), this);
    column->addWidget(label);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("configuration-search"));
    m_search->setPlaceholderText(QStringLiteral("Ej.: cierre, PIN, impresora, copia…"));
    m_search->setFixedHeight(48);
    QToolButton* clear = decorateSearchField(m_search, palette().color(QPalette::Text),
                                             QStringLiteral("configuration-search-clear"));
    // Clearing the field from code does not emit textEdited, so the model has to be told
    // separately.
    connect(clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_model.clearSearch();
    });
    // Nothing to clear in an empty field.
    clear->setVisible(false);
    // textChanged also fires when code sets the text, so the button follows the field when
    // redraw() writes to it too.
    connect(m_search, &QLineEdit::textChanged, clear,
            [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    label->setBuddy(m_search);
    column->addWidget(m_search);
    // textEdited fires only for the user's own edits, so the text that redraw() writes into the
    // field is not sent back to the model as a new search.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.setSearchText(text); });
    connect(&m_model, &ConfigurationHubModel::changed, this, &ConfigurationHub::redraw);
    rebuildFrame();
    redraw();
}

void ConfigurationHub::setEntries(QList<ConfigurationEntry> entries) {
    // The key has to be emptied before the model gets the entries, so that a redraw started by
    // that call already finds it empty. Real keys begin with "page|" or "list|", so an empty one
    // equals none of them.
    m_contentKey.clear(); // the data behind a page may have changed: build it again
    m_model.setEntries(std::move(entries));
}

// Rebuilds only when the form changes: below 700 pixels the groups are a strip on top, from 700 a
// rail of 208 and from 1000 one of 244. Going from 800 to 900 keeps the frame, while 950 to 1050
// replaces it.
void ConfigurationHub::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= 700;
    const int railWidth = width() >= 1000 ? 244 : 208;
    if (m_builtWide != wide || (wide && railWidth != m_builtRailWidth)) {
        rebuildFrame();
        redraw();
    }
}

// Replaces the body with an empty frame for the current width. The caller must run redraw()
// afterwards, since the new group and content layouts hold nothing yet.
void ConfigurationHub::rebuildFrame() {
    // A hub that is not visible yet gets the rail form whatever its width, as the size of a widget
    // before it is laid out says little about its final one.
    const bool wide = width() >= 700 || !isVisible();
    m_builtWide = wide;
    m_builtRailWidth = width() >= 1000 ? 244 : 208;
    // Buttons, cards and content are children of the body and go with it. Their pointers are
    // dropped here so that the next redraw does not touch deleted widgets, and the key is emptied
    // so that it builds the content again.
    dropLater(m_body);
    m_groupButtons.clear();
    m_cards.clear();
    m_content = nullptr;
    m_contentKey.clear();
    m_body = new QWidget(this);
    auto* outer = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, m_body);
    outer->setContentsMargins(0, 6, 0, 0);
    outer->setSpacing(8);
    auto* groups = new QWidget(m_body);
    // The groups run across the direction of the outer layout: downwards in the rail, side by side
    // in the strip.
    m_groupsLayout = new QBoxLayout(wide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, groups);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    m_groupsLayout->setSpacing(4);
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(groups);
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    if (wide) {
        scroll->setFixedWidth(m_builtRailWidth);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll);
        auto* divider = new QFrame(m_body);
        divider->setFrameShape(QFrame::VLine);
        outer->addWidget(divider);
    } else {
        scroll->setFixedHeight(72);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer->addWidget(scroll);
    }
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_contentLayout, 1);
    // The cast holds because the constructor gave this widget a QVBoxLayout. The stretch hands the
    // body all the height left under the search field.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body, 1);
}

void ConfigurationHub::redraw() {
    // setText() moves the cursor to the end, so it is skipped when the text is already the same.
    // Otherwise a correction in the middle of a word would lose its place.
    if (m_search->text() != m_model.searchText())
        m_search->setText(m_model.searchText());
    rebuildGroups();
    rebuildContent();
}

void ConfigurationHub::rebuildGroups() {
    for (QWidget* button : std::as_const(m_groupButtons))
        dropLater(button);
    m_groupButtons.clear();
    // takeAt() hands over the layout item, which must be deleted here; that does not delete the
    // button it held. The loop also removes the old stretch, which would otherwise stay ahead of
    // the new buttons.
    while (QLayoutItem* item = m_groupsLayout->takeAt(0))
        delete item;
    const bool wide = *m_builtWide;
    const QColor ink = palette().color(QPalette::ButtonText);
    for (const QString& title : m_model.shownGroups()) {
        const ConfigurationGroup* group = findConfigurationGroup(title);
        auto* button = new QPushButton(
            symbolIcon(configurationSymbol(group->icon), ink, palette().color(QPalette::HighlightedText)),
            title, m_groupsLayout->parentWidget());
        button->setObjectName(QStringLiteral("configuration-group-") + title);
        button->setCheckable(true);
        // No group is marked during a search, as the search covers the whole configuration.
        button->setChecked(!m_model.searching() && title == m_model.selectedGroup());
        button->setMinimumHeight(56);
        // A style sheet drops the style's own checked look: the chosen group is drawn here.
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding-left: 12px; }"
                           "QPushButton:checked { background-color: palette(highlight); "
                           "color: palette(highlighted-text); border: none; border-radius: 8px; }"));
        // The fixed width makes the strip scroll sideways instead of squeezing the buttons: eight
        // of them with gaps of 4 need 8 * 220 + 7 * 4 = 1788 pixels.
        if (!wide)
            button->setFixedWidth(220);
        connect(button, &QPushButton::clicked, this, [this, title] {
            m_search->clearFocus();
            m_model.selectGroup(title);
        });
        m_groupsLayout->addWidget(button);
        m_groupButtons << button;
    }
    m_groupsLayout->addStretch();
}

// Builds the card from the entry as it is now. A locked entry shows a padlock in place of its own
// icon, an extra line about the sign-in and a different arrow.
QWidget* ConfigurationHub::card(const ConfigurationEntry& entry, QWidget* parent) {
    auto* card = new EntryCard(parent);
    card->setObjectName(QStringLiteral("configuration-entry-") + entry.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    const QColor ink = palette().color(QPalette::Text);
    auto* icon = new QLabel(card);
    icon->setPixmap(entry.locked ? symbolIcon(Symbol::padlock, ink).pixmap(24, 24)
                                 : symbolIcon(configurationSymbol(entry.icon), ink).pixmap(24, 24));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(boldLabel(entry.title, card, 1.0));
    QString detail;
    // Search results can mix groups, so each card then names its own group. In a group's list that
    // would only repeat the heading.
    if (m_model.searching())
        detail += QStringLiteral("Configuración › ") + entry.group + QLatin1Char('\n');
    detail += entry.subtitle;
    if (entry.locked)
        detail += QStringLiteral("\nSolo la propiedad · toca para entrar en Administración con su PIN");
    auto* text = new QLabel(detail, card);
    text->setWordWrap(true);
    // Plain text keeps the line breaks and shows signs such as "<" as written, where the label
    // could otherwise take the text for markup.
    text->setTextFormat(Qt::PlainText);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    row->addWidget(new QLabel(entry.locked ? QStringLiteral("→") : QStringLiteral("›"), card));
    // The tap handler keeps a copy of the id, not the entry, because the reference belongs to a
    // list that is gone by the time of the tap.
    const QString id = entry.id;
    card->onTap = [this, id] {
        // A tap is ignored while an entry's action runs, even if it arrives before a redraw has
        // disabled the card.
        if (m_model.runningEntryId())
            return;
        m_search->clearFocus();
        m_start(m_model.open(id));
    };
    return card;
}

// Shows the open page or the list, but builds it again only when its key differs from that of the
// content on screen.
void ConfigurationHub::rebuildContent() {
    // A search takes precedence over an open page, which is treated as not open while the search
    // lasts.
    const std::optional<ConfigurationEntry> open = m_model.searching() ? std::nullopt : m_model.openEntry();
    QString key;
    QList<ConfigurationEntry> results;
    if (open) {
        key = QStringLiteral("page|") + open->id;
    } else {
        results = m_model.results();
        // The key covers the heading, the subheading and the ids in order, for example ending in
        // "|business|documents". A new title or page behind the same ids does not alter it, which
        // is why setEntries() empties it.
        key = QStringLiteral("list|") + m_model.heading() + QLatin1Char('|') + m_model.subheading();
        for (const ConfigurationEntry& entry : std::as_const(results))
            key += QLatin1Char('|') + entry.id;
    }
    // Keeping the widgets preserves what they hold, such as the scroll position or input in a
    // page. Only the cards follow the running action here; with a page open there are none.
    if (key == m_contentKey && m_content) {
        for (QWidget* card : std::as_const(m_cards))
            card->setEnabled(!m_model.runningEntryId());
        return;
    }
    m_contentKey = key;
    dropLater(m_content);
    m_cards.clear();
    auto* content = new QWidget(m_body);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (open) {
        auto* back = new QPushButton(symbolIcon(Symbol::expand, palette().color(QPalette::ButtonText)),
                                     QStringLiteral("Configuración › ") + open->group, content);
        back->setObjectName(QStringLiteral("configuration-back"));
        back->setMinimumHeight(48);
        connect(back, &QPushButton::clicked, this, [this] { m_model.back(); });
        column->addWidget(back, 0, Qt::AlignLeft);
        column->addWidget(boldLabel(open->title, content, 1.3));
        // The page is created as a child of the content and is deleted with it. An entry without a
        // page function, or one that returns null, leaves just the back button and the title at
        // the top.
        QWidget* page = open->page ? open->page(content) : nullptr;
        if (page)
            column->addWidget(page, 1);
        else
            column->addStretch();
    } else {
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(QStringLiteral("configuration-results-") +
                              (m_model.searching() ? QStringLiteral("search") : m_model.selectedGroup()));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 8, 12);
        rows->setSpacing(8);
        rows->addWidget(boldLabel(m_model.heading(), list, 1.3));
        auto* subheading = new QLabel(m_model.subheading(), list);
        subheading->setObjectName(QStringLiteral("configuration-subheading"));
        rows->addWidget(subheading);
        if (results.isEmpty()) {
            auto* none = new QLabel(ConfigurationHubModel::noResults, list);
            none->setObjectName(QStringLiteral("configuration-no-results"));
            none->setWordWrap(true);
            rows->addWidget(none);
        }
        for (const ConfigurationEntry& entry : std::as_const(results)) {
            QWidget* made = card(entry, list);
            // A list built while an action runs starts with its cards disabled; the check above
            // enables them on a later redraw with the same key.
            made->setEnabled(!m_model.runningEntryId());
            rows->addWidget(made);
            m_cards << made;
        }
        rows->addStretch();
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    m_content = content;
    m_contentLayout->addWidget(content, 1);
}

} // namespace norvan
