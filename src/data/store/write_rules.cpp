/*
 * Fills in the rules for an owner's write, leaving the other fields at their defaults.
 */
#include "data/store/write_rules.h"

namespace norvan {

WriteRules ownerWrite(const CapturedSession& owner, bool stock) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.captured = owner;
    rules.stock = stock;
    return rules;
}

} // namespace norvan
