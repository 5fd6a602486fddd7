/*
 * Builds the three printer code pages once, on first use, by inverting the shared
 * byte-to-character tables; of() then looks an id up in that one list.
 */
#include "services/printing/escpos_code_page.h"

#include "domain/code_pages.h"

namespace norvan {

namespace {

EscPosCodePage pageOf(const char* id, const QString& label, int number, CodePage codePage) {
    EscPosCodePage page{QString::fromLatin1(id), label, number, {}};
    const CodePageUpperHalf& upper = codePageUpperHalf(codePage);
    for (int i = 0; i < 128; ++i) {
        // Unassigned positions are left out, or kNoCharacter itself would become a key; index 85
        // gives byte 0xD5.
        if (upper[i] != kNoCharacter)
            page.table.insert(upper[i], static_cast<unsigned char>(0x80 + i));
    }
    return page;
}

} // namespace

const QList<EscPosCodePage>& EscPosCodePage::all() {
    static const QList<EscPosCodePage> pages = {
        pageOf("cp858", QStringLiteral("PC858 · Europa occidental con €"), 19, CodePage::cp858),
        pageOf("cp850", QStringLiteral("PC850 · Multilingüe (sin €: sale «EUR»)"), 2, CodePage::cp850),
        pageOf("wpc1252", QStringLiteral("WPC1252 · Windows Latin-1"), 16, CodePage::cp1252),
    };
    return pages;
}

const EscPosCodePage& EscPosCodePage::of(const QString& id) {
    const auto& pages = all();
    for (const EscPosCodePage& page : pages) {
        if (page.id == id)
            return page;
    }
    // The fallback is whatever stands first, so cp858 must stay at the head of the list.
    return pages.first();
}

} // namespace norvan
