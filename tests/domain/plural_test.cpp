/*
 * Checks that a count picks its noun form by comparing with exactly 1, so 0 and -1 take the
 * plural, and that the label puts the plain number before that form.
 */
#include "domain/plural.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(Plural, OnlyExactlyOneTakesTheSingular) {
    struct Case {
        qint64 count;
        const char16_t* one;
        const char16_t* many;
        const char* label;
    };
    const Case cases[] = {
        {0, u"comensal", u"comensales", "0 comensales"},
        {1, u"comensal", u"comensales", "1 comensal"},
        {2, u"comensal", u"comensales", "2 comensales"},
        {1, u"jornada abierta", u"jornadas abiertas", "1 jornada abierta"},
        {12, u"jornada abierta", u"jornadas abiertas", "12 jornadas abiertas"},
        {1, u"pulsación", u"pulsaciones", "1 pulsación"},
        {-1, u"unidad", u"unidades", "-1 unidades"},
        {1000000, u"ticket", u"tickets", "1000000 tickets"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(countLabel(each.count, each.one, each.many), QString::fromUtf8(each.label)) << each.label;
        // The expected form is the label after its first space, so 12 jornadas abiertas yields
        // jornadas abiertas with its inner space intact.
        EXPECT_EQ(pluralForm(each.count, each.one, each.many), QString::fromUtf8(each.label).section(u' ', 1))
            << each.label;
    }
}
