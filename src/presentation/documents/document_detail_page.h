#pragma once

#include "presentation/documents/document_actions_model.h"
#include "presentation/documents/document_detail_model.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace norvan {

class MainContext;

// One issued document whole, section by section, with the actions bar along its bottom; its links
// open the related documents over it.
class DocumentDetailPage : public QWidget {
    Q_OBJECT

public:
    DocumentDetailPage(MainContext& context, QString documentId, std::function<void()> changed,
                       std::function<void()> close, QWidget* parent = nullptr);

    DocumentDetailModel& model() const { return *m_model; }
    // After an action changed the document: tells the opener, then reads it again.
    void changed();
    // `notice`: what the action that opens it did, said on the page opened.
    QCoro::Task<void> openOther(QString id, QString notice = {});
    // One action at a time, under the busy flag.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> body);
    QCoro::Task<void> reprint();
    QCoro::Task<void> exportPdf();
    QCoro::Task<void> correctPayment();
    // "Devolver unidades", and "Albarán" or "Factura" ("albaran", "factura").
    QCoro::Task<void> refund();
    QCoro::Task<void> customerDocument(QString kind);
    // Collects some or all of what a write-off left unpaid, with a proof on paper when asked.
    QCoro::Task<void> recoverWriteOff(Receipt document, qint64 remaining);

    void showNotice(const QString& text);

private:
    void redraw();
    QWidget* body();
    QWidget* sectionCard(const DetailSection& section, QWidget* parent);
    QWidget* actionsBar();
    void start(QCoro::Task<void> task);

    MainContext& m_context;
    std::function<void()> m_changed;
    std::function<void()> m_close;
    DocumentDetailModel* m_model;
    QLabel* m_title = nullptr;
    // What the last action on this page did, said here: the app bar lies under the page.
    QLabel* m_notice = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_bar = nullptr;
};

} // namespace norvan
