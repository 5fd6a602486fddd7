#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QPointer>

class QFileDialog;
class QLabel;

namespace norvan {

// Qt's own file dialog (never the platform's window) inside a sheet, for saving a file and choosing
// a folder, so that they stay in the terminal's one window. Answers the chosen path, or nothing.
// Opening files goes through the touch chooser (file_chooser_sheet.h).
class FileSheet : public Sheet {
    Q_OBJECT

public:
    enum class Mode { save, folder };

    FileSheet(const FileRequest& request, Mode mode, QWidget* parent = nullptr);
    QFileDialog* dialog() const { return m_dialog; }
    // As large as the window allows: folders and long names need the room.
    QSize sizeHint() const override { return {900, 620}; }

private:
    void accepted(const QStringList& selected);

    QFileDialog* m_dialog;
    QLabel* m_warning;
    Mode m_mode;
    QString m_replacing; // saving over this file was asked about once
};

// The name filter of a type group: "PDF (*.pdf)".
QString fileTypeFilter(const FileTypeGroup& group);

QCoro::Task<std::optional<QStringList>> showFileSheet(QPointer<Navigator> navigator, FileRequest request,
                                                      FileSheet::Mode mode);

} // namespace norvan
