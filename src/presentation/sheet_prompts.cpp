#include "presentation/sheet_prompts.h"

#include "domain/pos_exception.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("promptTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    b->setMinimumSize(96, 56);
    return b;
}

QString notYet() { return QStringLiteral("Este diálogo todavía no está disponible en esta versión."); }

} // namespace

ConfirmSheet::ConfirmSheet(const ConfirmRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("confirmSheet"));
    setDismissible(request.dismissible);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(titleLabel(request.title, this));
    auto* text = new QLabel(request.text, this);
    text->setObjectName(QStringLiteral("promptText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMaximumWidth(request.maxTextWidth);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = button(request.noLabel, QStringLiteral("promptNo"), this);
    connect(no, &QPushButton::clicked, this, [this] { finish(false); });
    if (!request.yesLabel.isEmpty()) {
        auto* yes = button(request.yesLabel, QStringLiteral("promptYes"), this);
        connect(yes, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(yes);
    }
    buttons->addWidget(no);
    layout->addLayout(buttons);
    setFocusProxy(no);
    no->setDefault(true);
}

ChooseSheet::ChooseSheet(const ChooseRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("chooseSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);
    layout->addWidget(titleLabel(request.title, this));
    for (int i = 0; i < request.options.size(); ++i) {
        auto* option = button(request.options[i], QStringLiteral("promptOption%1").arg(i), this);
        connect(option, &QPushButton::clicked, this, [this, i] { finish(i); });
        layout->addWidget(option);
    }
    auto* cancel = button(request.cancelLabel, QStringLiteral("promptNo"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    layout->addWidget(cancel);
}

QCoro::Task<bool> SheetPrompts::confirm(ConfirmRequest request) {
    if (!m_navigator)
        co_return false;
    const QVariant answer = co_await m_navigator->showSheet(new ConfirmSheet(request));
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> SheetPrompts::choose(ChooseRequest request) {
    if (!m_navigator)
        co_return std::nullopt;
    const QVariant answer = co_await m_navigator->showSheet(new ChooseSheet(request));
    co_return answer.isValid() ? std::optional<int>(answer.toInt()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SheetPrompts::text(TextRequest) {
    throw PosException(notYet());
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> SheetPrompts::amount(AmountRequest) {
    throw PosException(notYet());
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SheetPrompts::pin(PinRequest) {
    throw PosException(notYet());
    co_return std::nullopt;
}

QCoro::Task<QVariant> SheetPrompts::named(QString, QVariant) {
    throw PosException(notYet());
    co_return QVariant();
}

} // namespace norvan
