#pragma once

#include <QWidget>
#include <functional>

namespace norvan {

// The panel of a screen that could not read its local data, with "Reintentar".
class LocalLoadError : public QWidget {
    Q_OBJECT

public:
    explicit LocalLoadError(std::function<void()> retry, QWidget* parent = nullptr);
};

} // namespace norvan
