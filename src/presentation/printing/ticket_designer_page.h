#pragma once

#include "domain/json.h"
#include "presentation/printing/ticket_designer_model.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace norvan {

class PosStore;
class Prompts;
class TicketPreview;
class ThermalPreview;

// "Diseño de tickets": the owner's editor of the printed documents, its sections on the left and
// the live preview on the right. Drawn from its model; the sections' entries are made again when
// the kind or the model's editor revision changes, everything else follows each change in place.
class TicketDesignerPage : public QWidget {
    Q_OBJECT

public:
    TicketDesignerPage(PosStore& store, Prompts& prompts, TicketDesignerModel::PrintServices services = {},
                       QWidget* parent = nullptr);

    TicketDesignerModel& model() const { return *m_model; }
    // The preview widgets, kept for the whole page so their painters keep the logo and the QR.
    TicketPreview* ticketPreview() const { return m_ticketPreview; }
    ThermalPreview* thermalPreview() const { return m_thermalPreview; }
    // Tells a close of the page's route while a save runs to wait; watch after the leave guard,
    // which then refuses it.
    void watchLeaves(QWidget* route);

Q_SIGNALS:
    // The back button and "Cerrar": the opener's leave guard decides.
    void leaveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start(QCoro::Task<void> task);
    void showNotice(const QString& text, bool failed);
    void follow();
    QWidget* errorPanel();
    QWidget* content();
    QWidget* previewColumn();
    void rebuildEditors();
    void refreshPreview();

    // The current target of the sections: the design shown, or the template for "comanda".
    const Json& target() const;

    // Parts the sections are made of; each registers how it follows a change.
    void sectionTitle(const QString& text, const QString& help = QString());
    void note(const QString& text);
    void toggle(const char* key, const QString& label);
    void chips(const QString& label, const char* key, const QList<std::pair<Json, QString>>& options);
    QLineEdit* entry(const QString& id, const QString& label, const QString& text, int maximum,
                     std::function<void(const QString&)> edited, QWidget* parent = nullptr,
                     QHBoxLayout* row = nullptr);

    // The sections, in the order the column shows them.
    void businessEditor();
    void logoEditor();
    void headerEditor();
    void itemsEditor();
    void showEditor();
    void footerEditor();
    void qrEditor();
    void copyEditor();
    void comandaEditor();

    Prompts& m_prompts;
    TicketDesignerModel* m_model;
    QString m_path;
    QPushButton* m_testPrint = nullptr; // with the content
    QPushButton* m_save = nullptr;
    QStackedLayout* m_body;
    QWidget* m_loading;
    QWidget* m_error = nullptr;
    QWidget* m_content = nullptr;
    QHash<QString, QPushButton*> m_kindChips;
    QScrollArea* m_editorScroll = nullptr;
    QWidget* m_editors = nullptr;
    QVBoxLayout* m_column = nullptr; // the sections' column while they are made
    QString m_builtKind;
    int m_builtRevision = -1;
    QHash<QString, int> m_scrollPositions;
    QList<std::function<void()>> m_refreshers;
    QPointer<QWidget> m_previewPanel;
    TicketPreview* m_ticketPreview = nullptr;
    ThermalPreview* m_thermalPreview = nullptr;
    QWidget* m_previewChoices = nullptr;
    QByteArray m_thumbnailBytes;
    QPointer<QWidget> m_route;
};

} // namespace norvan
