#pragma once

#include "presentation/prompts.h"
#include "presentation/prompts/file_chooser_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvan {

class ElidedLabel;

// Opening files on the terminal: folders and files as finger-sized rows, a way up and the places
// to start from, never the desktop file dialog. Answers the chosen paths, or nothing.
class FileChooserSheet : public Sheet {
    Q_OBJECT

public:
    explicit FileChooserSheet(const FileRequest& request, QWidget* parent = nullptr);
    const FileChooserModel& model() const { return m_model; }
    QSize sizeHint() const override { return {760, 640}; }

private:
    void redraw(bool moved);

    FileChooserModel m_model;
    QString m_confirm;
    QPushButton* m_up;
    ElidedLabel* m_folder;
    QLineEdit* m_path;
    QLabel* m_pathError;
    QScrollArea* m_list;
    QWidget* m_rows = nullptr;
    QLabel* m_empty;
    QPushButton* m_accept = nullptr;
};

QCoro::Task<std::optional<QStringList>> showFileChooser(QPointer<Navigator> navigator, FileRequest request);

} // namespace norvan
