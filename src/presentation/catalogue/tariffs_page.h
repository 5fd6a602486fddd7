#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace norvan {

class PosStore;
class Prompts;
class TariffsPageModel;

// "Tarifas": the active tariffs with how each is priced, their editors, retiring and restoring.
// Drawn from its model at every change; its dialogs open as sheets over it.
class TariffsPage : public QWidget {
    Q_OBJECT

public:
    TariffsPage(PosStore& store, Prompts& prompts, std::function<void()> close, QWidget* parent = nullptr);

    TariffsPageModel& model() const { return *m_model; }

private:
    void redraw();
    QWidget* body();
    QWidget* activeCard(const Json& tariff, QWidget* parent);
    QWidget* retiredCard(const Json& tariff, QWidget* parent);
    QPushButton* action(const QString& text, const QString& key, QWidget* parent,
                        std::function<QCoro::Task<void>()> run);

    PosStore& m_store;
    TariffsPageModel* m_model;
    QVBoxLayout* m_column;
    QPushButton* m_add;
    QWidget* m_body = nullptr;
};

} // namespace norvan
