#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace norvan {

// The rows of a worksheet part and the texts of the shared strings part, each read in one forward
// pass. An element ends at the first closing tag of its name after its start tag, within its
// parent; once one has none there, only self-closing ones of that name count in that parent (as
// ExcelElements reads one level).
class ExcelSheet {
public:
    static constexpr qsizetype kMaxSheetRows = 20000;

    // What the workbook's sheets have used so far of the cell and character budgets.
    struct Budget {
        qsizetype cells = 0;
        qsizetype characters = 0;
    };

    // Each row's cells at their columns, padded with empty texts. Throws the workbook's "too large"
    // refusal past the budgets, the row limit or the last column.
    static QList<QStringList> rows(QByteArrayView xml, const QStringList& shared, Budget& budget);
    // The joined "t" texts of each "si" element.
    static QStringList sharedStrings(QByteArrayView xml);
};

} // namespace norvan
