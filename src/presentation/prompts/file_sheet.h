#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QPointer>

class QFileDialog;
class QLabel;

namespace norvan {

// Qt's own file dialog (never the platform's window) inside a sheet, so every file question looks
// alike and stays in the terminal's one window. Answers the chosen paths, or nothing.
class FileSheet : public Sheet {
    Q_OBJECT

public:
    enum class Mode { save, open, folder };

    FileSheet(const FileRequest& request, Mode mode, QWidget* parent = nullptr);
    QFileDialog* dialog() const { return m_dialog; }
    // As large as the window allows: folders and long names need the room.
    QSize sizeHint() const override { return {900, 620}; }

private:
    void accepted(const QStringList& paths);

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
