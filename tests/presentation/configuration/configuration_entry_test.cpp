/*
 * Pins down the text search over configuration entries: what counts as a hit, how much a hit
 * scores and how results are ordered. Most cases use small entries made here, so that a chosen
 * field is the only one that can match; the score test uses the owner's list from
 * configurationEntries, because its figures depend on the real titles and keywords.
 */
#include "presentation/configuration/configuration_entries.h"
#include "presentation/configuration/configuration_entry.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Subtitle and keywords are empty unless given, which leaves the title and the fixed group as the
// only text. No page or action is set, as nothing here opens an entry.
ConfigurationEntry entry(const QString& id, const QString& title, const QString& subtitle = {},
                         const QString& keywords = {}, bool locked = false) {
    ConfigurationEntry made;
    made.id = id;
    made.group = QStringLiteral("Negocio");
    made.title = title;
    made.subtitle = subtitle;
    made.keywords = keywords;
    made.locked = locked;
    return made;
}

QStringList ids(const QList<ConfigurationEntry>& entries) {
    QStringList result;
    for (const ConfigurationEntry& entry : entries)
        result << entry.id;
    return result;
}

} // namespace

TEST(ConfigurationSearchTest, WordsHitByTheirLength) {
    // Text without a letter, be it blank or punctuation, matches nothing. A single letter must be
    // a word by itself: "z" hits "cierre Z" but not "Zona". Three letters must start a word, so
    // "imp" hits "Impresoras" while "res" misses "Impresora"; the longer "resora" may lie inside
    // one. Case and accents make no difference.
    struct Case {
        const char* text;
        const char* title;
        bool matches;
    };
    // A stop word is dropped when another word stands beside it: "cambiar pin" finds "PIN del
    // equipo" without "cambiar". By itself it is searched for, as "cambiar" and "de" show. Each
    // word that remains must hit, so "pin corto" misses "PIN completo".
    const QList<Case> cases{{"", "Impresoras", false},
                            {"  ", "Impresoras", false},
                            {"¿…?", "Impresoras", false},
                            {"z", "Ir a Caja · apertura, X y cierre Z", true},
                            {"z", "Zona de terraza", false},
                            {"imp", "Impresoras y destinos", true},
                            {"imp", "Importar carta", true},
                            {"res", "Impresora", false},
                            {"resora", "Impresora", true},
                            {"impresoras", "Impresora de cocina", true},
                            {"impresiones", "Impresora de cocina", false},
                            {"Impresión", "impresion de prueba", true},
                            {"IMPRESION", "Impresión de prueba", true},
                            {"de", "Comandas de cocina", true},
                            {"de", "Comandas y cocina", false},
                            {"cambiar", "Cambiar el PIN", true},
                            {"cambiar pin", "PIN del equipo", true},
                            {"cambiar pin", "Equipo", false},
                            {"pin corto", "PIN completo", false}};
    for (const Case& test : cases) {
        EXPECT_EQ(
            matches(entry(QStringLiteral("x"), QString::fromUtf8(test.title)), QString::fromUtf8(test.text)),
            test.matches)
            << test.text << " / " << test.title;
    }
}

TEST(ConfigurationSearchTest, ScoresWeighFieldsAndPhrases) {
    ConfigurationContext owner;
    Employee employee;
    employee.role = StaffRole::owner;
    owner.employee = employee;
    owner.manager = true;
    owner.cashAccess = true;
    const QList<ConfigurationEntry> entries = configurationEntries(owner, {});
    const auto pins = std::find_if(entries.begin(), entries.end(), [](const ConfigurationEntry& e) {
        return e.id == QStringLiteral("pins");
    });
    ASSERT_NE(pins, entries.end());
    EXPECT_TRUE(matches(*pins, QStringLiteral("cambiar pin")));
    // The longer query scores 11 points more than "pin" alone, so "cambiar" still affects the
    // score although it does not narrow the results.
    EXPECT_EQ(pins->score(QStringLiteral("cambiar pin")), 19);
    EXPECT_EQ(pins->score(QStringLiteral("pin")), 8);
    // Stop words do not narrow: the same entries, perhaps in another order.
    QStringList withStop = ids(rankConfiguration(entries, QStringLiteral("cambiar pin")));
    QStringList plain = ids(rankConfiguration(entries, QStringLiteral("pin")));
    EXPECT_EQ(withStop.first(), QStringLiteral("pins"));
    // Sorting removes the ranking and leaves a comparison of the ids alone. The check on the first
    // result has to come before it.
    withStop.sort();
    plain.sort();
    EXPECT_EQ(withStop, plain);
    // "cierre" finds the way to the cash first.
    EXPECT_EQ(ids(rankConfiguration(entries, QStringLiteral("cierre"))).value(0),
              QStringLiteral("open-cash"));
}

TEST(ConfigurationSearchTest, RankingPutsLockedLastAndKeepsTiesInListOrder) {
    // "locked" hits in title, subtitle and keywords and still comes last, so the lock outweighs
    // any score. "best" hits in its title and passes "first" and "second", which tie on their
    // subtitles and keep their list order. "none" has no hit and is dropped.
    const QList<ConfigurationEntry> entries{
        entry(QStringLiteral("locked"), QStringLiteral("Copia"), QStringLiteral("copia"),
              QStringLiteral("copia"), true),
        entry(QStringLiteral("first"), QStringLiteral("Otra"), QStringLiteral("copia")),
        entry(QStringLiteral("best"), QStringLiteral("Copia")),
        entry(QStringLiteral("second"), QStringLiteral("Más"), QStringLiteral("copia")),
        entry(QStringLiteral("none"), QStringLiteral("Caja"))};
    EXPECT_EQ(ids(rankConfiguration(entries, QStringLiteral("copia"))),
              (QStringList{QStringLiteral("best"), QStringLiteral("first"), QStringLiteral("second"),
                           QStringLiteral("locked")}));
}
