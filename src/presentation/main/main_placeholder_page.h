#pragma once

#include <QWidget>

namespace norvan {

class PosStore;

// What the terminal shows on the opened store until the main screen takes its place: the
// business, its staff count and the start-up notice.
class MainPlaceholderPage : public QWidget {
    Q_OBJECT

public:
    explicit MainPlaceholderPage(PosStore& store, QWidget* parent = nullptr);

    static QString employeeCountText(qsizetype count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    PosStore& m_store;
    bool m_noticeShown = false;
};

} // namespace norvan
