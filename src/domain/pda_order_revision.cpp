#include "domain/pda_order_revision.h"

#include "domain/canonical_json.h"

#include <string>

namespace norvan {

namespace {

void member(std::string& out, const char* name, qint64 value) {
    out += name;
    out += std::to_string(value);
}

} // namespace

// The canonical text of {id, total, pending, tariff, lines: [{id, quantity, sent, price, discount,
// note, details}]} written directly, members in canonical order: an account list is digested on
// every handheld load, and building the tree first would cost more than loading the accounts.
QString pdaOrderRevision(const TabOrder& order) {
    std::string out;
    out.reserve(std::size_t(order.lines.size()) * 160 + 128);
    out += "{\"id\":";
    appendCanonicalText(out, order.id);
    out += ",\"lines\":[";
    bool first = true;
    for (const OrderLine& line : order.lines) {
        if (line.voided)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += "{\"details\":";
        appendCanonical(out, line.details);
        member(out, ",\"discount\":", line.discount);
        out += ",\"id\":";
        appendCanonicalText(out, line.id);
        out += ",\"note\":";
        appendCanonicalText(out, line.note);
        member(out, ",\"price\":", line.unitCents);
        member(out, ",\"quantity\":", line.quantity);
        member(out, ",\"sent\":", line.sent);
        out += '}';
    }
    out += ']';
    member(out, ",\"pending\":", order.pending());
    out += ",\"tariff\":";
    appendCanonicalText(out, order.effectiveTariff());
    member(out, ",\"total\":", order.total());
    out += '}';
    return canonicalDigest(out);
}

} // namespace norvan
