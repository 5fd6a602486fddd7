#pragma once

#include "presentation/handheld/pda_page_model.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace norvan {

class PosStore;

// "Escanea este QR": the private pairing QR of one device, and the same text as a manual code
// for a handheld that cannot scan.
class PdaPairingPage : public QWidget {
    Q_OBJECT

public:
    PdaPairingPage(PosStore& store, PdaPairingView view, std::function<void()> close,
                   QWidget* parent = nullptr);

    bool manualCodeShown() const { return m_manualShown; }
    void setManualCodeShown(bool shown);
    // "Copiar código privado": the owner's only; a failed check copies nothing and says nothing.
    void copyCode();

private:
    PosStore& m_store;
    PdaPairingView m_view;
    bool m_manualShown = false;
    QPushButton* m_toggle;
    QWidget* m_manual;
};

} // namespace norvan
