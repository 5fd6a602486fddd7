/*
 * Dumps a catalogue import plan as JSON, hashes it and regroups its products into families.
 * importDigest() writes the JSON text piece by piece through one DigestWriter, whose buffer feeds
 * a SHA-256, so the order of the writes is part of the result. assignFamily() changes the same
 * families and products that the digest covers, so a digest taken earlier no longer matches a plan
 * it altered. codePointCount() backs its limit on the length of a name.
 */
#include "domain/catalogue_import_plan.h"

#include "domain/pos_exception.h"
#include "domain/search_key.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>
#include <string>
#include <string_view>

namespace norvan {

Json CatalogueImportPlan::toJson() const {
    // Json::array() makes an empty list dump as [] and not as null, which agrees with the brackets
    // importDigest() writes.
    Json familyList = Json::array();
    for (const ImportFamilyPlan& family : families)
        familyList.push_back(family.toJson());
    Json productList = Json::array();
    for (const ImportProductPlan& product : products)
        productList.push_back(product.toJson());
    return Json{{"source", source}, {"update", update}, {"families", familyList}, {"products", productList}};
}

namespace {

// The plan's compact JSON, written as toJson() dumps it but straight into the hash: building the
// tree of thousands of products and its text took longer than hashing them.
class DigestWriter {
public:
    // Nothing is escaped here, so it takes only text that is already JSON; values go through
    // text().
    void raw(std::string_view text) { m_buffer.append(text); }
    void number(qint64 value) { m_buffer += std::to_string(value); }
    // A missing value becomes null and an empty one "", so the two give different digests.
    void optionalText(const std::optional<QString>& value) {
        if (value)
            text(*value);
        else
            raw("null");
    }
    void text(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        m_buffer += '"';
        for (const char c : utf8) {
            switch (c) {
            case '"':
                m_buffer += "\\\"";
                break;
            case '\\':
                m_buffer += "\\\\";
                break;
            case '\b':
                m_buffer += "\\b";
                break;
            case '\f':
                m_buffer += "\\f";
                break;
            case '\n':
                m_buffer += "\\n";
                break;
            case '\r':
                m_buffer += "\\r";
                break;
            case '\t':
                m_buffer += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    m_buffer += "\\u00";
                    m_buffer += hex[c >> 4];
                    m_buffer += hex[c & 0xF];
                } else {
                    m_buffer += c;
                }
            }
        }
        m_buffer += '"';
    }
    // An object keeps the place of a key's first value and takes its last.
    void prices(const ImportPrices& prices) {
        // With A=100, B=200, A=150 the list kept is A=150, B=200, written {"A":150,"B":200}.
        ImportPrices kept;
        for (const auto& price : prices) {
            const auto same = std::find_if(kept.begin(), kept.end(),
                                           [&](const auto& other) { return other.first == price.first; });
            if (same == kept.end())
                kept.push_back(price);
            else
                same->second = price.second;
        }
        m_buffer += '{';
        for (const auto& [tariff, cents] : kept) {
            // A written pair ends in a digit, so the buffer ends in '{' only before the first
            // pair.
            if (m_buffer.back() != '{')
                m_buffer += ',';
            text(tariff);
            m_buffer += ':';
            number(cents);
        }
        m_buffer += '}';
    }
    // Hands what was written to the hash once it is long enough to be worth a call.
    void flush(bool always = false) {
        // Hashing in pieces gives the same digest as hashing the whole text at once, so the
        // threshold affects speed and memory but not the result.
        if (always || m_buffer.size() >= 64 * 1024) {
            m_hash.addData(QByteArrayView(m_buffer.data(), qsizetype(m_buffer.size())));
            m_buffer.clear();
        }
    }
    // The forced flush hashes the tail still in the buffer; without it a plan under 64 KiB could
    // leave text out of the digest.
    QByteArray result() {
        flush(true);
        return m_hash.result();
    }

private:
    std::string m_buffer;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

void writeFamily(DigestWriter& out, const ImportFamilyPlan& family) {
    out.raw(R"({"key":)");
    out.text(family.key);
    out.raw(R"(,"name":)");
    out.text(family.name);
    out.raw(R"(,"destination":)");
    out.text(family.destination);
    out.raw(R"(,"existingId":)");
    out.optionalText(family.existingId);
    out.raw("}");
}

void writeProduct(DigestWriter& out, const ImportProductPlan& product) {
    out.raw(R"({"line":)");
    out.number(product.line);
    out.raw(R"(,"name":)");
    out.text(product.name);
    out.raw(R"(,"family":)");
    out.text(product.family);
    out.raw(R"(,"vat":)");
    out.number(product.vat);
    out.raw(R"(,"prices":)");
    out.prices(product.prices);
    out.raw(R"(,"code":)");
    out.text(product.code);
    out.raw(R"(,"barcode":)");
    out.text(product.barcode);
    out.raw(R"(,"cost":)");
    // An unknown cost is null and a cost of zero is 0, so they hash differently.
    if (product.cost)
        out.number(*product.cost);
    else
        out.raw("null");
    out.raw(R"(,"position":)");
    out.number(product.position);
    out.raw(R"(,"existingId":)");
    out.optionalText(product.existingId);
    // Without formats the key is left out altogether; writing an empty list instead would change
    // the digest of such products.
    if (!product.formats.isEmpty()) {
        out.raw(R"(,"formats":[)");
        for (qsizetype i = 0; i < product.formats.size(); ++i) {
            const ImportFormatPlan& format = product.formats.at(i);
            out.raw(i == 0 ? R"({"line":)" : R"(,{"line":)");
            out.number(format.line);
            out.raw(R"(,"name":)");
            out.text(format.name);
            out.raw(R"(,"prices":)");
            out.prices(format.prices);
            out.raw("}");
        }
        out.raw("]");
    }
    out.raw("}");
}

} // namespace

QString importDigest(const CatalogueImportPlan& plan) {
    DigestWriter out;
    out.raw(R"({"source":)");
    out.text(plan.source);
    out.raw(plan.update ? R"(,"update":true,"families":[)" : R"(,"update":false,"families":[)");
    for (qsizetype i = 0; i < plan.families.size(); ++i) {
        if (i > 0)
            out.raw(",");
        writeFamily(out, plan.families.at(i));
    }
    out.raw(R"(],"products":[)");
    for (qsizetype i = 0; i < plan.products.size(); ++i) {
        if (i > 0)
            out.raw(",");
        writeProduct(out, plan.products.at(i));
        // Flushing after each product keeps the buffer near 64 KiB however long the list is.
        out.flush();
    }
    out.raw("]}");
    // The 32 bytes of the hash become 64 hex digits, all ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(out.result().toHex());
}

void CatalogueImportPlan::assignFamily(const QList<qsizetype>& productIndexes, const QString& destination,
                                       const QString& name, const std::optional<QString>& existingId) {
    const QString trimmed = name.trimmed();
    // Checked before anything changes, so a refused name leaves the plan as it was. 60 code points
    // pass, 61 throw.
    if (trimmed.isEmpty() || codePointCount(trimmed) > 60)
        throw PosException(QStringLiteral("El nombre de la familia no es válido."));
    // Families are matched by this key and not by the name as typed, so names with the same key
    // share one family, which keeps the name it already had.
    const QString key = searchKey(trimmed);
    auto family = std::find_if(families.begin(), families.end(),
                               [&](const ImportFamilyPlan& f) { return f.key == key; });
    if (family == families.end()) {
        families.append(ImportFamilyPlan{key, trimmed, destination, std::nullopt, false});
        // append() may move the list's storage, so the iterator is taken again from the new end.
        family = families.end() - 1;
    }
    // Without an existingId, a family already in the plan keeps its match and its destination, and
    // the destination passed in serves only a newly made one.
    if (existingId) {
        family->existingId = existingId;
        family->destination = destination;
    }
    for (const qsizetype index : productIndexes)
        if (index >= 0 && index < products.size())
            products[index].family = key;
    // Collected after the move, so a family that has just lost its last product goes too, and so
    // does one just made that no product joined.
    QSet<QString> used;
    for (const ImportProductPlan& product : products)
        used.insert(product.family);
    families.removeIf([&](const ImportFamilyPlan& f) { return !used.contains(f.key); });
}

// A surrogate pair steps two units and counts once; an unpaired surrogate counts as one. A letter,
// an emoji stored as a pair and another letter are 4 units and give 3.
qsizetype codePointCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

// Walks like codePointCount() and cuts at the unit reached: with a letter, a pair and a letter, a
// count of 2 stops at unit 3. A count of zero or less gives an empty text, and one beyond the end
// gives the whole text.
QString firstCodePoints(const QString& text, qsizetype count) {
    qsizetype i = 0;
    for (qsizetype taken = 0; i < text.size() && taken < count; ++i, ++taken)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return text.left(i);
}

} // namespace norvan
