#pragma once

#include <QByteArrayView>
#include <QString>
#include <span>

namespace norvan {

// The small pieces of workbook XML the reader needs, without building a tree.
class ExcelXml {
public:
    static constexpr int kMaxColumn = 16383;

    // "A" is 0, "AA" 26; above the largest column the value saturates, so that it is refused.
    static int columnIndex(QByteArrayView reference);
    // Character references and the five named entities, decoded in one pass. A reference that
    // names no character throws ImportReadError.
    static QString xmlText(QByteArrayView text);
    // The text of a string cell or a shared string: xmlText, then each "_xHHHH_" (how writers keep
    // control characters, "_x000D_" a carriage return) becomes its character; "_x005F_" is a
    // literal underscore, so "_x005F_x000D_" reads "_x000D_".
    static QString stringText(QByteArrayView text);
    static constexpr size_t kMaxAttrs = 4;

    // Names and short values compared by hand: a library call costs more than the comparison.
    static bool sameBytes(QByteArrayView a, QByteArrayView b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    // The value of an attribute as written; "r:id" accepts any prefix or none.
    static QByteArrayView attr(QByteArrayView attributes, QByteArrayView name);
    // The values of up to kMaxAttrs attributes in one scan, each as attr reads it.
    static void attrs(QByteArrayView attributes, std::span<const QByteArrayView> names,
                      std::span<QByteArrayView> values);
};

} // namespace norvan
