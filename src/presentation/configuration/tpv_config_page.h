#pragma once

#include "presentation/configuration/configuration_entries.h"
#include "presentation/configuration/tpv_config_model.h"

#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace norvan {

// The terminal options page: the option rows as touch controls and the sections' extra blocks,
// each change saved at once. `notice` shows a refusal at the foot of the screen.
class TpvConfigPage : public QWidget {
    Q_OBJECT

public:
    using Notice = std::function<void(const QString& text)>;
    TpvConfigPage(PosStore& store, Prompts& prompts, const TpvPageRequest& request, Notice notice,
                  QWidget* parent = nullptr);

    TpvConfigModel& model() { return *m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void addOptionRows(const QList<TpvOptionRow>& rows, QVBoxLayout* column, QWidget* list);
    QWidget* optionRow(const TpvOptionRow& row, QWidget* parent);
    QWidget* optionControl(const TpvOptionRow& row, QWidget* parent);
    void addCounters(QVBoxLayout* column, QWidget* list);
    void addSecurity(QVBoxLayout* column, QWidget* list);
    void start(QCoro::Task<void> task);

    Prompts& m_prompts;
    TpvConfigModel* m_model;
    QString m_path;
    QScrollArea* m_scroll;
    int m_builtColumns = 0;
};

// The page as the configuration hub shows it: the request's note above it, the whole inside the
// owner's access gate.
QWidget* tpvConfigScreen(PosStore& store, Prompts& prompts, const TpvPageRequest& request,
                         TpvConfigPage::Notice notice, QWidget* parent);

} // namespace norvan
