/*
 * Saves a file or picks a folder by embedding Qt's file dialog in a sheet and turning its signals
 * into the sheet's answer. The constructor configures the dialog from the request, and a
 * confirmation reaches accepted(), which works out the final path, while a rejection finishes with
 * an invalid QVariant. In save mode accepted() may keep the sheet open, to enter a folder or to
 * ask about replacing a file. showFileSheet() opens the sheet, waits, and gives cancelled and
 * empty answers back as nullopt.
 */
#include "presentation/prompts/file_sheet.h"

#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace norvan {

namespace {

// Used when the request brings no confirm label of its own. A new Mode needs its case here, or the
// button gets an empty text.
QString defaultConfirm(FileSheet::Mode mode) {
    switch (mode) {
    case FileSheet::Mode::save:
        return QStringLiteral("Guardar");
    case FileSheet::Mode::folder:
        return QStringLiteral("Elegir carpeta");
    }
    return {};
}

} // namespace

// Extensions come without their dot: label "Imagen" with png and jpg gives "Imagen (*.png *.jpg)".
// The parentheses matter, because QFileDialog takes its patterns from between them.
QString fileTypeFilter(const FileTypeGroup& group) {
    QStringList patterns;
    for (const QString& extension : group.extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

FileSheet::FileSheet(const FileRequest& request, Mode mode, QWidget* parent)
    : Sheet(parent), m_dialog(new QFileDialog(this)),
      m_warning(sheetError(QStringLiteral("fileWarning"), this)), m_mode(mode) {
    setObjectName(QStringLiteral("fileSheet"));
    setDismissible(false); // a stray tap beside it must not lose a long walk through the folders
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(sheetTitle(request.title, this));

    m_dialog->setObjectName(QStringLiteral("fileDialog"));
    // The desktop dialog's rows and buttons are sized for a mouse: here a finger must hit them.
    m_dialog->setStyleSheet(QStringLiteral("QAbstractItemView::item { min-height: 44px; } QPushButton, "
                                           "QComboBox, QLineEdit { min-height: 44px; } "
                                           "QToolButton { min-width: 44px; min-height: 44px; }"));
    // A QDialog is a window of its own even with a parent; the plain widget flag lets the layout
    // below hold it inside the sheet.
    m_dialog->setWindowFlags(Qt::Widget);
    // The style sheet above and the search for the name field in accepted() need Qt's own widgets,
    // which a native dialog would not have. Qt wants this option set before the dialog's other
    // properties.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Replacing is asked on the sheet: the dialog's own question would be a second window.
    m_dialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    m_dialog->setLabelText(QFileDialog::FileName,
                           mode == Mode::folder ? QStringLiteral("Carpeta:") : QStringLiteral("Nombre:"));
    m_dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    m_dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    m_dialog->setLabelText(QFileDialog::Accept,
                           request.confirmLabel.isEmpty() ? defaultConfirm(mode) : request.confirmLabel);
    const QString folder = request.folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : request.folder;
    // A requested folder that no longer exists falls back to the home folder instead of opening on
    // a missing path.
    m_dialog->setDirectory(QDir(folder).exists() ? folder : QDir::homePath());

    switch (mode) {
    case Mode::save:
        m_dialog->setAcceptMode(QFileDialog::AcceptSave);
        m_dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Mode::folder:
        m_dialog->setFileMode(QFileDialog::Directory);
        m_dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // Type filters are left out when choosing a folder, as no file is being picked. The first
    // group also decides the default suffix, which accepted() reads back when it completes a typed
    // name.
    if (mode != Mode::folder && !request.types.isEmpty()) {
        QStringList filters;
        for (const FileTypeGroup& group : request.types)
            filters.append(fileTypeFilter(group));
        m_dialog->setNameFilters(filters);
        if (mode == Mode::save && !request.types.first().extensions.isEmpty())
            m_dialog->setDefaultSuffix(request.types.first().extensions.first());
    }
    // Comes after setDirectory, since a bare name is taken relative to the dialog's current
    // folder.
    if (!request.suggestedName.isEmpty())
        m_dialog->selectFile(request.suggestedName);

    layout->addWidget(m_dialog, 1);
    layout->addWidget(m_warning);
    connect(m_dialog, &QFileDialog::filesSelected, this, &FileSheet::accepted);
    connect(m_dialog, &QDialog::rejected, this, [this] { finish(QVariant()); });
    m_dialog->show();
}

// Runs each time the dialog confirms. In save mode the typed text is settled first, so the check
// for an existing file sees the name with its suffix, the one that will be answered.
void FileSheet::accepted(const QStringList& selected) {
    QStringList paths = selected;
    // What the name field says wins over a row still selected in the list: text that the
    // terminal's keyboard writes arrives while the field lacks the focus, and then the dialog
    // keeps the row it had (the suggested name's file) and answers that instead.
    const auto* field = m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = field ? field->text().trimmed() : QString();
    if (m_mode == Mode::save && !typed.isEmpty()) {
        // A relative name is joined to the folder on view and an absolute one is kept as it is.
        // With the folder /docs, the text "cierre" and the default suffix pdf, the path becomes
        // /docs/cierre and then /docs/cierre.pdf.
        QString path = m_dialog->directory().absoluteFilePath(typed);
        // Typing a folder's name means going into it, not saving over it. The dialog hid itself on
        // accepting, so it has to be shown again.
        if (QFileInfo(path).isDir()) {
            m_dialog->setDirectory(path);
            m_dialog->show();
            return;
        }
        // Whatever follows the last dot counts as a suffix: "cierre.v2" stays as typed and gets no
        // .pdf.
        if (QFileInfo(path).suffix().isEmpty() && !m_dialog->defaultSuffix().isEmpty())
            path += QLatin1Char('.') + m_dialog->defaultSuffix();
        paths = {path};
    }
    // The path asked about is remembered, not a plain yes: accepting a.pdf twice replaces it, but
    // moving on to an existing b.pdf asks again for that one.
    if (m_mode == Mode::save && !paths.isEmpty() && QFileInfo::exists(paths.first()) &&
        m_replacing != paths.first()) {
        // QFileDialog closed itself; the sheet stays and the same name accepted again replaces.
        m_replacing = paths.first();
        m_warning->setText(
            QStringLiteral("«%1» ya existe. Pulsa «%2» otra vez para reemplazarlo.")
                .arg(QFileInfo(paths.first()).fileName(), m_dialog->labelText(QFileDialog::Accept)));
        m_warning->show();
        m_dialog->show();
        return;
    }
    QStringList absolute;
    for (const QString& path : paths)
        absolute.append(QFileInfo(path).absoluteFilePath());
    finish(absolute);
}

// The request and the navigator are taken by value, because the coroutine's frame must own them
// while it waits for the answer.
QCoro::Task<std::optional<QStringList>> showFileSheet(QPointer<Navigator> navigator, FileRequest request,
                                                      FileSheet::Mode mode) {
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new FileSheet(request, mode);
    const QVariant answer = co_await navigator->showSheet(sheet);
    if (!answer.isValid() || answer.toStringList().isEmpty())
        co_return std::nullopt;
    co_return answer.toStringList();
}

} // namespace norvan
