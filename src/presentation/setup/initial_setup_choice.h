#pragma once

#include <QWidget>
#include <functional>

namespace norvan {

// The first screen of an empty terminal: start a new bar, or bring one back from a copy.
class InitialSetupChoice : public QWidget {
    Q_OBJECT

public:
    InitialSetupChoice(std::function<void()> onCreate, std::function<void()> onRestore,
                       QWidget* parent = nullptr);
};

} // namespace norvan
