/*
 * Builds the sheet that edits one printer and passes the result back through a shared answer.
 * Widgets write each edit into m_model; chips, toggles, steppers and the picker then call
 * refresh(), which sets the widgets from the model again, while the text fields write without it.
 * Chips and the parts that change or hide are kept by key in m_chips and m_parts, so the
 * constructor has to fill both before the first refresh(). Names of installed printers arrive
 * later through askInstalled(), and save() fills the answer only when the model returns a device.
 */
#include "presentation/printing/printer_editor.h"

#include "domain/platform_sentences.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/sheet_parts.h"
#include "services/printing/escpos_code_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// Makes a text field whose label doubles as placeholder and tooltip. The parent given here is
// provisional when the field goes on to labelled(), which moves it into its own holder.
QLineEdit* field(const QString& label, const QString& key, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(key);
    edit->setPlaceholderText(label);
    edit->setToolTip(label);
    edit->setMinimumHeight(52);
    return edit;
}

// Puts a small caption above a control and returns the holder of both. To hide the pair, hide the
// holder: hiding the control alone would leave its caption behind.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, holder);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    caption->setFont(small);
    column->addWidget(caption);
    control->setParent(holder);
    column->addWidget(control);
    return holder;
}

} // namespace

// The answer is shared with the caller, and in this class only save() writes to it, so cancelling
// does not touch it.
PrinterEditor::PrinterEditor(std::optional<PrinterDevice> device, std::optional<QString> error,
                             Installed installed, std::shared_ptr<std::optional<PrinterDevice>> answer,
                             Prompts& prompts, QWidget* parent)
    : Sheet(parent), m_model(std::move(device)), m_answer(std::move(answer)) {
    setObjectName(QStringLiteral("printer-editor"));
    // Set before the refresh() at the end of the constructor, which is what puts an error passed
    // in by the caller on screen.
    m_model.setError(std::move(error));
    QVBoxLayout* layout = dialogLayout(this, m_model.title());
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);

    m_name = field(QStringLiteral("Nombre (Barra, Cocina, Terraza…)"), QStringLiteral("printer-name"),
                   m_model.name, content);
    // textEdited reports what the user types and not text set by code, so the model changes only
    // through real edits.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.name = text; });
    column->addWidget(labelled(QStringLiteral("Nombre (Barra, Cocina, Terraza…)"), m_name, content));

    QWidget* mode = section(QStringLiteral("Modo"), content);
    mode->layout()->addWidget(choices(
        QStringLiteral("mode"),
        {{QStringLiteral("escpos"), QStringLiteral("ESC/POS directa (térmicas, recomendado)")},
         {QStringLiteral("pdf"), platformSentence(PlatformSentence::pdfThroughSystem)}},
        [this](const QString& value) { m_model.chooseMode(value); }, mode));
    column->addWidget(mode);

    QWidget* connection = section(QStringLiteral("Conexión"), content);
    // The first of each pair is the value the model works with and also part of the chip's key;
    // only the second is shown. The platform's wording can therefore differ while "windows" stays
    // the same.
    connection->layout()->addWidget(choices(
        QStringLiteral("connection"),
        {{QStringLiteral("network"), QStringLiteral("Red (IP)")},
         {QStringLiteral("windows"), platformSentence(PlatformSentence::systemPrinterUsb)}},
        [this](const QString& value) { m_model.chooseConnection(value); }, connection));
    column->addWidget(connection);

    auto* address = new QWidget(content);
    auto* addressRow = new QHBoxLayout(address);
    addressRow->setContentsMargins(0, 0, 0, 0);
    // Host and port go into the model as typed, with no check at this point.
    m_host = field(QStringLiteral("IP de la impresora (p. ej. 192.168.1.100)"),
                   QStringLiteral("printer-host"), m_model.host, address);
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.host = text; });
    m_port = field(QStringLiteral("Puerto"), QStringLiteral("printer-port"), m_model.port, address);
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.port = text; });
    addressRow->addWidget(
        labelled(QStringLiteral("IP de la impresora (p. ej. 192.168.1.100)"), m_host, address), 3);
    addressRow->addWidget(labelled(QStringLiteral("Puerto"), m_port, address), 1);
    // Kept under a key because refresh() shows either this part or "windows", depending on whether
    // the connection is by network.
    m_parts.insert(QStringLiteral("address"), address);
    column->addWidget(address);

    const QString installedName = platformSentence(PlatformSentence::installedPrinter);
    m_windows = new ChoicePicker(prompts, QStringLiteral("printer-windows"), installedName, content);
    m_windows->setFixedWidth(420);
    connect(m_windows, &ChoicePicker::activated, this, [this](int index) {
        // The text is read by index before refresh(), which clears and refills the picker.
        m_model.chooseWindowsName(m_windows->itemText(index));
        refresh();
    });
    QWidget* windows = labelled(installedName, m_windows, content);
    m_parts.insert(QStringLiteral("windows"), windows);
    column->addWidget(windows);

    QWidget* paper = section(QStringLiteral("Papel"), content);
    paper->layout()->addWidget(choices(
        QStringLiteral("width"),
        {{QStringLiteral("58"), QStringLiteral("58 mm")}, {QStringLiteral("80"), QStringLiteral("80 mm")}},
        [this](const QString& value) { m_model.chooseWidth(value.toInt()); }, paper));
    column->addWidget(paper);

    // What only a directly driven printer has.
    auto* escpos = new QWidget(content);
    // This column has to exist before the toggles below: toggle() adds to its parent's layout, so
    // its boxes land here in the order of the calls, between the widgets added directly.
    QVBoxLayout* escposColumn = contentColumn(escpos, 10);
    QWidget* geometry =
        section(QStringLiteral("Caracteres por línea y puntos (solo si tu modelo es distinto)"), escpos);
    auto* steppers = new QWidget(geometry);
    auto* stepperFlow = new FlowLayout(steppers, 12);
    stepperFlow->addWidget(
        stepper(QStringLiteral("columns"), PrinterEditorModel::Stepper::columns, steppers));
    stepperFlow->addWidget(stepper(QStringLiteral("dots"), PrinterEditorModel::Stepper::dots, steppers));
    geometry->layout()->addWidget(steppers);
    escposColumn->addWidget(geometry);

    QWidget* codes = section(QStringLiteral("Página de códigos (para «€», «ñ» y tildes)"), escpos);
    auto* codeRow = new QWidget(codes);
    auto* codeFlow = new FlowLayout(codeRow, 12);
    QList<std::pair<QString, QString>> pages;
    // Each known page becomes a chip keyed by its id, such as "codepage-" followed by that id, and
    // refresh() lights the one matching the device.
    for (const EscPosCodePage& page : EscPosCodePage::all())
        pages.append({page.id, page.label});
    codes->layout()->addWidget(choices(
        QStringLiteral("codepage"), pages, [this](const QString& id) { m_model.chooseCodePage(id); }, codes));
    m_codeNumber = field(QStringLiteral("Número propio"), QStringLiteral("printer-codepage-number"),
                         m_model.codeNumber, codeRow);
    m_codeNumber->setFixedWidth(200);
    connect(m_codeNumber, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.codeNumber = text; });
    auto* own = new QWidget(codeRow);
    auto* ownColumn = new QVBoxLayout(own);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    ownColumn->setSpacing(2);
    ownColumn->addWidget(new QLabel(QStringLiteral("Número propio"), own));
    m_codeNumber->setParent(own);
    ownColumn->addWidget(m_codeNumber);
    auto* hint = new QLabel(own);
    // refresh() finds this label by name and uses the result without a test, so the two names must
    // stay equal.
    hint->setObjectName(QStringLiteral("printer-codepage-hint"));
    ownColumn->addWidget(hint);
    codeFlow->addWidget(own);
    codes->layout()->addWidget(codeRow);
    escposColumn->addWidget(codes);

    QWidget* cut = section(QStringLiteral("Corte"), escpos);
    cut->layout()->addWidget(choices(
        QStringLiteral("cut"),
        {{QStringLiteral("parcial"), QStringLiteral("Parcial")},
         {QStringLiteral("total"), QStringLiteral("Total")},
         {QStringLiteral("ninguno"), QStringLiteral("Sin corte")}},
        [this](const QString& value) { m_model.chooseCut(value); }, cut));
    escposColumn->addWidget(cut);
    m_beep = toggle(
        QStringLiteral("printer-beep"), QStringLiteral("Pitido al imprimir"),
        QStringLiteral("Solo en impresoras con zumbador."), [this](bool on) { m_model.setBeep(on); }, escpos);
    m_comanderoBeep = toggle(
        QStringLiteral("printer-comandero-beep"), QStringLiteral("Pitido para envíos desde el comandero"),
        platformSentence(PlatformSentence::comanderoBeepHelp),
        [this](bool on) { m_model.setComanderoBeep(on); }, escpos);
    m_drawer = toggle(
        QStringLiteral("printer-drawer"), QStringLiteral("Tiene el cajón conectado"),
        QStringLiteral("Cable del cajón enchufado a esta impresora."),
        [this](bool on) { m_model.setDrawer(on); }, escpos);
    // Pin and pulse sit in a part of their own, so refresh() can hide them while the drawer toggle
    // is off.
    auto* drawer = new QWidget(escpos);
    auto* drawerFlow = new FlowLayout(drawer, 12);
    drawerFlow->addWidget(choices(
        QStringLiteral("pin"),
        {{QStringLiteral("2"), QStringLiteral("Pin 2 (habitual)")},
         {QStringLiteral("5"), QStringLiteral("Pin 5")}},
        [this](const QString& value) { m_model.chooseDrawerPin(value.toInt()); }, drawer));
    drawerFlow->addWidget(stepper(QStringLiteral("pulse"), PrinterEditorModel::Stepper::pulse, drawer));
    m_parts.insert(QStringLiteral("drawer"), drawer);
    escposColumn->addWidget(drawer);
    // Hides everything above that belongs to direct printing in one go, the drawer part included,
    // since a hidden parent hides its children.
    m_parts.insert(QStringLiteral("escpos"), escpos);
    column->addWidget(escpos);

    QWidget* copies = section(QStringLiteral("Copias de cada comanda"), content);
    copies->layout()->addWidget(
        stepper(QStringLiteral("copies"), PrinterEditorModel::Stepper::copies, copies));
    column->addWidget(copies);

    m_error = sheetError(QStringLiteral("printer-error"), content);
    column->addWidget(m_error);
    layout->addWidget(sheetScroll(content, 640, this), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("printer-cancel"), this);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(cancel);
    auto* accept = filledSheetButton(QStringLiteral("Guardar"), QStringLiteral("printer-save"), this);
    connect(accept, &QPushButton::clicked, this, &PrinterEditor::save);
    actions->addWidget(accept);
    layout->addLayout(actions);

    // Comes after every part, chip and the error label exist, because refresh() uses most of them
    // without checking for null.
    refresh();
    // The sheet is already filled from the device, so it can be used while the names are on their
    // way. The two empty handlers drop the task's result and any exception it ends with.
    askInstalled(std::move(installed)).then([] {}, [](const std::exception&) {});
}

// Makes a holder with a bold title. Callers add their controls through the returned widget's
// layout(), which places them under the title.
QWidget* PrinterEditor::section(const QString& title, QWidget* parent) {
    auto* holder = new QWidget(parent);
    QVBoxLayout* column = contentColumn(holder, 6);
    auto* heading = new QLabel(title, holder);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    heading->setWordWrap(true);
    column->addWidget(heading);
    return holder;
}

// Makes a row of chips of which refresh() lights the current one. A chip is stored as key, hyphen,
// value: key "width" with value "58" gives "width-58", and refresh() builds the same text from a
// device width of 58. The two spellings must agree, or the choice is stored but no chip lights up.
QWidget* PrinterEditor::choices(const QString& key, const QList<std::pair<QString, QString>>& entries,
                                std::function<void(const QString&)> choose, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* flow = new FlowLayout(holder, 8);
    for (const auto& [value, text] : entries) {
        QPushButton* chip = wholeChip(text, key + QLatin1Char('-') + value, holder);
        // Each handler owns copies of choose and value, as the loop's references end with the
        // loop. The model changes first, so refresh() shows the new choice.
        connect(chip, &QPushButton::clicked, this, [this, choose, value] {
            choose(value);
            refresh();
        });
        m_chips.insert(key + QLatin1Char('-') + value, chip);
        flow->addWidget(chip);
    }
    return holder;
}

// Makes a minus key, a value and a plus key for one number of the model. The key "dots" yields
// "dots-less", "dots-value", "dots-more" and the part "dots-stepper". The label starts empty:
// refresh() writes it, so a new stepper must also join the list there.
QWidget* PrinterEditor::stepper(const QString& key, PrinterEditorModel::Stepper which, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QPushButton* less = stepperKey(false, key + QStringLiteral("-less"), QStringLiteral("Menos"), holder);
    auto* value = new QLabel(holder);
    value->setObjectName(key + QStringLiteral("-value"));
    // A fixed width keeps the plus key in place under the finger when the number gains or loses a
    // digit.
    value->setFixedWidth(96);
    value->setAlignment(Qt::AlignCenter);
    QPushButton* more = stepperKey(true, key + QStringLiteral("-more"), QStringLiteral("Más"), holder);
    connect(less, &QPushButton::clicked, this, [this, which] {
        // No limit is tested here; refresh() disables the key when the model says it can go no
        // further that way.
        m_model.step(which, false);
        refresh();
    });
    connect(more, &QPushButton::clicked, this, [this, which] {
        m_model.step(which, true);
        refresh();
    });
    row->addWidget(less);
    row->addWidget(value);
    row->addWidget(more);
    row->addStretch();
    m_parts.insert(key + QStringLiteral("-stepper"), holder);
    return holder;
}

// Adds a check box and an explanatory line to the layout of parent, which must already have one.
QCheckBox* PrinterEditor::toggle(const QString& key, const QString& text, const QString& line,
                                 std::function<void(bool)> set, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(key);
    box->setMinimumHeight(48);
    // clicked comes from the user alone, whereas toggled would also fire on the setChecked() calls
    // in refresh() and lead back into it.
    connect(box, &QCheckBox::clicked, this, [this, set](bool on) {
        set(on);
        refresh();
    });
    parent->layout()->addWidget(box);
    // Under the title, level with it, wrapping: a check box cuts a long second line at its edge.
    QLabel* note = sheetText(line, key + QStringLiteral("-note"), parent);
    QStyleOptionButton option;
    option.initFrom(box);
    // The running style says where the box's text begins, and that becomes the note's left margin:
    // text starting at 24 puts the note at 24. The option must be filled from the box first.
    note->setContentsMargins(box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left(),
                             0, 0, 4);
    parent->layout()->addWidget(note);
    return box;
}

// Waits for the installed printers' names and hands them to the model. The function is taken by
// value, so it lives in the coroutine's own frame for as long as the wait lasts.
QCoro::Task<void> PrinterEditor::askInstalled(Installed installed) {
    // The sheet can be destroyed during the wait, so this guard is made before it and no member is
    // used after it until the guard is tested.
    const QPointer<PrinterEditor> self(this);
    QStringList names;
    try {
        names = co_await installed();
    } catch (...) {
        names.clear(); // the list stays as it was: at most the stored name
    }
    // The guard is tested first, because answered() is itself a member call. A sheet that already
    // has its answer is left alone too.
    if (!self || answered())
        co_return;
    m_model.setInstalled(names);
    refresh();
}

// Brings the widgets in line with the model; call it after each model change that shows. It does
// not write to the name, host, port or code number fields, so text being typed there and its
// cursor stay put.
void PrinterEditor::refresh() {
    const PrinterDevice& device = m_model.device();
    const auto chosen = [this](const QString& key, const QString& value) {
        // A value without a chip is passed over, which leaves its group with none lit.
        if (QPushButton* chip = m_chips.value(key + QLatin1Char('-') + value))
            setChipChosen(chip, true);
    };
    // All chips are put out before the current ones are lit. In the other order this loop would
    // undo the choices.
    for (QPushButton* chip : std::as_const(m_chips))
        setChipChosen(chip, false);
    chosen(QStringLiteral("mode"), device.mode());
    chosen(QStringLiteral("connection"), device.connection());
    chosen(QStringLiteral("width"), QString::number(device.width()));
    chosen(QStringLiteral("cut"), device.cut());
    chosen(QStringLiteral("pin"), QString::number(device.drawerPin()));
    // The stored code page is first resolved to one of the known pages, whose id is what the
    // chip's key was made from.
    chosen(QStringLiteral("codepage"), EscPosCodePage::of(device.codePage()).id);
    // The network choice is offered for direct printing only. The two lines after it are
    // opposites, so exactly one of address and installed printer is shown.
    m_chips.value(QStringLiteral("connection-network"))->setVisible(m_model.escpos());
    m_parts.value(QStringLiteral("address"))->setVisible(m_model.network());
    m_parts.value(QStringLiteral("windows"))->setVisible(!m_model.network());
    m_parts.value(QStringLiteral("escpos"))->setVisible(m_model.escpos());
    m_parts.value(QStringLiteral("drawer"))->setVisible(device.drawer());

    // Refilled each time, since the choices may grow once askInstalled() delivers. Clearing loses
    // the selection, so it is looked up again by name after the items are in.
    m_windows->clear();
    m_windows->addItems(m_model.windowsChoices());
    m_windows->setCurrentIndex(m_windows->findText(device.windowsName()));
    findChild<QLabel*>(QStringLiteral("printer-codepage-hint"))->setText(m_model.codeNumberHint());
    m_beep->setChecked(device.beep());
    m_comanderoBeep->setChecked(device.comanderoBeep());
    m_drawer->setChecked(device.drawer());

    // These keys must match those given to stepper(), as the holder found under each is used
    // without a test.
    for (const auto& [key, which] :
         {std::pair(QStringLiteral("columns"), PrinterEditorModel::Stepper::columns),
          std::pair(QStringLiteral("dots"), PrinterEditorModel::Stepper::dots),
          std::pair(QStringLiteral("pulse"), PrinterEditorModel::Stepper::pulse),
          std::pair(QStringLiteral("copies"), PrinterEditorModel::Stepper::copies)}) {
        QWidget* holder = m_parts.value(key + QStringLiteral("-stepper"));
        // The unit follows after a space only if there is one: 100 with "ms" reads "100 ms", and 2
        // without a unit reads "2".
        const QString unit = PrinterEditorModel::range(which).unit;
        holder->findChild<QLabel*>(key + QStringLiteral("-value"))
            ->setText(QString::number(m_model.value(which)) +
                      (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit));
        holder->findChild<QPushButton*>(key + QStringLiteral("-less"))->setEnabled(m_model.canLower(which));
        holder->findChild<QPushButton*>(key + QStringLiteral("-more"))->setEnabled(m_model.canRaise(which));
    }
    m_error->setVisible(m_model.error().has_value());
    m_error->setText(m_model.error().value_or(QString()));
}

void PrinterEditor::save() {
    // A second press after the sheet has been answered does nothing.
    if (answered())
        return;
    const std::optional<PrinterDevice> edited = m_model.save();
    if (!edited) {
        // The model returned no device, so the sheet stays open with the edits kept, and refresh()
        // shows the error the model holds.
        refresh();
        return;
    }
    *m_answer = edited;
    // The answer is written before this call, so whoever is waiting for the sheet to finish finds
    // it filled.
    finish(true);
}

} // namespace norvan
