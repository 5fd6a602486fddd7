/*
 * Builds the page where the user picks which sale shortcuts show and in what order, for one
 * profile at a time. m_model holds the choices, and the widgets only forward clicks to it and show
 * its state. A change that can alter the order or the profile goes through rebuildCards(), which
 * makes one card per key; a tick or a save needs just redraw(), which updates the existing cards.
 * A successful save emits saved().
 */
#include "presentation/configuration/sale_actions_editor.h"

#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kSaleActionsWidth = 920;

} // namespace

SaleActionsEditor::SaleActionsEditor(PosStore& store, QWidget* parent) : QWidget(parent), m_model(store) {
    setObjectName(QStringLiteral("sale-actions-editor"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The last argument is null because this page puts no buttons in the top bar; its save button
    // sits at the bottom.
    outer->addWidget(editorTopBar(QStringLiteral("actions"), QStringLiteral("Botones de venta"),
                                  QStringLiteral("Fiscal no conectado"), this, &m_back, nullptr));
    connect(m_back, &QToolButton::clicked, this, &SaleActionsEditor::backRequested);

    // The content keeps to a readable width, centred.
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(16, 0, 16, 16);
    auto* content = new QWidget(this);
    // On a page 1200 px wide the margins leave 1168. The content stops at 920 and the other 248
    // are split, 124 on each side.
    content->setMaximumWidth(kSaleActionsWidth);
    centre->addWidget(content);
    outer->addLayout(centre, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    column->addWidget(sheetText(
        QStringLiteral("Elige qué accesos aparecen (hasta 8) y en qué orden. Cobrar, cambiar empleado y "
                       "Acciones siempre permanecen visibles. Ocultar un acceso no cambia los permisos ni "
                       "desactiva las comandas."),
        QStringLiteral("actions-help"), content));
    auto* profileChips = new QWidget(content);
    auto* profiles = new QHBoxLayout(profileChips);
    profiles->setContentsMargins(0, 0, 0, 0);
    profiles->setSpacing(8);
    for (const SaleActionsProfile profile : {SaleActionsProfile::bar, SaleActionsProfile::tables}) {
        QPushButton* chip =
            sheetChip(SaleActionsModel::profileLabel(profile),
                      QStringLiteral("actions-profile-") + SaleActionsModel::profileKey(profile), content);
        connect(chip, &QPushButton::clicked, this, [this, profile] {
            // Each profile has its own order and ticks, so the cards are made anew and not merely
            // updated.
            m_model.setProfile(profile);
            rebuildCards();
        });
        m_profiles.insert(profile, chip);
        profiles->addWidget(chip);
    }
    column->addWidget(profileChips);
    m_error = sheetError(QStringLiteral("actions-error"), content);
    column->addWidget(m_error);

    QScrollArea* scroll = touchList(QStringLiteral("actions-list"), content);
    m_list = new QWidget(scroll);
    m_cards = new QVBoxLayout(m_list);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(6);
    // The stretch goes in first and stays last, since cards are inserted in front of it. It takes
    // up the spare height and keeps a short list at the top.
    m_cards->addStretch();
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    m_reset =
        sheetButton(QStringLiteral("Restablecer este perfil"), QStringLiteral("actions-reset"), content);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_model.reset();
        rebuildCards();
    });
    bottom->addWidget(m_reset);
    bottom->addStretch();
    m_save = filledSheetButton(QStringLiteral("Guardar botonera"), QStringLiteral("actions-save"), content);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The result is kept so that the page is redrawn before saved() goes out, as a listener
        // may close the page. A refused save emits nothing and leaves the model's error on show.
        const bool stored = m_model.save();
        redraw();
        if (stored)
            Q_EMIT saved();
    });
    bottom->addWidget(m_save);
    column->addLayout(bottom);
    // Comes last because redraw(), which it calls, uses the error label, the reset button and the
    // save button created above.
    rebuildCards();
}

// Makes the card for one shortcut. The arrows hold the position, which is right only until the
// order changes, so their handlers rebuild all cards; the tick box holds the key, which does not
// depend on position.
QWidget* SaleActionsEditor::card(int index, const QString& key, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("actions-card-") + key);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 4, 8, 4);
    const QString label = SaleActionsModel::label(key);
    auto* box = new QCheckBox(label, frame);
    // The object names set here are also how redraw() finds the arrows again, so both places must
    // build them alike. The tick box is found by its type instead.
    box->setObjectName(QStringLiteral("actions-visible-") + SaleActionsModel::profileKey(m_model.profile()) +
                       QLatin1Char('-') + key);
    box->setMinimumHeight(48);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 28px; height: 28px; }"));
    box->setChecked(m_model.visible(key));
    // clicked fires for the user's taps but not for setChecked(), so redraw() can set the box
    // without coming back here. If the model does not accept the change, redraw() puts the tick
    // back to the model's value.
    connect(box, &QCheckBox::clicked, this, [this, key](bool on) {
        m_model.setVisible(key, on);
        redraw();
    });
    row->addWidget(box, 1);
    QToolButton* up = editorIconButton(Symbol::moveUp, QStringLiteral("actions-up-") + key,
                                       QStringLiteral("Subir ") + label, frame);
    QToolButton* down = editorIconButton(Symbol::moveDown, QStringLiteral("actions-down-") + key,
                                         QStringLiteral("Bajar ") + label, frame);
    connect(up, &QToolButton::clicked, this, [this, index] {
        // The second argument is the direction: -1 swaps towards the top of the list and 1 towards
        // the bottom.
        m_model.move(index, -1);
        rebuildCards();
    });
    connect(down, &QToolButton::clicked, this, [this, index] {
        m_model.move(index, 1);
        rebuildCards();
    });
    row->addWidget(up);
    row->addWidget(down);
    return frame;
}

void SaleActionsEditor::rebuildCards() {
    // The tapped arrow may be among them: hidden now, deleted after its click.
    for (QWidget* old : std::as_const(m_cardWidgets)) {
        old->hide();
        old->deleteLater();
    }
    m_cardWidgets.clear();
    const QStringList order = m_model.order();
    for (int i = 0; i < order.size(); ++i) {
        QWidget* made = card(i, order.at(i), m_list);
        // Old cards stay in the layout, hidden, until they are deleted. Inserting at i puts the
        // new ones in front of them in the right order: the first at 0, the second at 1.
        m_cards->insertWidget(i, made);
        m_cardWidgets.append(made);
    }
    redraw();
}

// Updates the widgets in place from the model, without creating or deleting any, so it can run
// inside a click handler of a card.
void SaleActionsEditor::redraw() {
    const bool idle = !m_model.saving();
    for (auto it = m_profiles.cbegin(); it != m_profiles.cend(); ++it) {
        setChipChosen(it.value(), it.key() == m_model.profile());
        it.value()->setEnabled(idle);
    }
    const std::optional<QString>& error = m_model.error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const QStringList order = m_model.order();
    // Card i is taken to show order[i], which holds as long as each change of order goes through
    // rebuildCards(). The double bound keeps the loop inside both lists if their lengths differ.
    for (int i = 0; i < m_cardWidgets.size() && i < order.size(); ++i) {
        const QString& key = order.at(i);
        QWidget* made = m_cardWidgets.at(i);
        if (auto* box = made->findChild<QCheckBox*>()) {
            box->setChecked(m_model.visible(key));
            box->setEnabled(idle);
        }
        // Looked up by key, so a card made for another key yields null and is left alone. The
        // first card asks canMove(0, -1), and the model decides whether its arrow works.
        if (auto* up = made->findChild<QToolButton*>(QStringLiteral("actions-up-") + key))
            up->setEnabled(m_model.canMove(i, -1));
        if (auto* down = made->findChild<QToolButton*>(QStringLiteral("actions-down-") + key))
            down->setEnabled(m_model.canMove(i, 1));
    }
    m_reset->setEnabled(idle);
    m_save->setEnabled(idle);
    // The caption follows the same flag as the enabled state, so it returns to normal on the first
    // redraw after a save, whether that save succeeded or not.
    m_save->setText(idle ? QStringLiteral("Guardar botonera") : QStringLiteral("Guardando…"));
}

} // namespace norvan
