/*
 * Checks which configuration entries a profile gets, in what order, which of them are locked, and
 * how options are sorted into groups and given symbols. Each context is put together by hand from
 * a role, permissions and cash access, then passed to configurationEntries, so neither a store nor
 * a signed-in state is needed. Fixed entries are compared with lists written out here, while
 * entries generated from options are compared with the option table itself.
 */
#include "presentation/configuration/configuration_entries.h"

#include "presentation/configuration/configuration_hub.h"

#include <QSet>
#include <gmock/gmock.h>

using namespace norvan;
using testing::ElementsAreArray;

namespace {

Employee person(StaffRole role) {
    Employee employee;
    employee.id = QStringLiteral("e1");
    employee.name = QStringLiteral("Ana");
    employee.role = role;
    return employee;
}

// Being a manager does not follow from the role alone: a waiter with the "reports" permission
// counts as one too. The lambda holds its own copy of the permissions because it lives on in the
// returned context after the parameter is gone.
ConfigurationContext context(StaffRole role, QStringList permissions, bool cash) {
    ConfigurationContext context;
    context.employee = person(role);
    context.manager = role != StaffRole::waiter || permissions.contains(QStringLiteral("reports"));
    context.cashAccess = cash;
    context.can = [permissions](const QString& key) { return permissions.contains(key); };
    return context;
}

const QStringList kAll{QStringLiteral("editCatalogue"), QStringLiteral("editFloor"),
                       QStringLiteral("reports")};

// The ids other than the generated option pages and single options.
QStringList fixedIds(const QList<ConfigurationEntry>& entries) {
    QStringList ids;
    for (const ConfigurationEntry& entry : entries) {
        // These two prefixes mark entries generated from the option table. Leaving them out keeps
        // the written lists below independent of how many options exist; the option table test
        // covers them instead.
        if (!entry.id.startsWith(QStringLiteral("preferences-")) &&
            !entry.id.startsWith(QStringLiteral("tpv-")))
            ids << entry.id;
    }
    return ids;
}

// The order matters twice: the entries are compared in sequence, and the training case cuts this
// list by position.
const QStringList kOwnerBlock{
    QStringLiteral("business"),      QStringLiteral("documents"),    QStringLiteral("permissions"),
    QStringLiteral("new-employee"),  QStringLiteral("pins"),         QStringLiteral("lock"),
    QStringLiteral("service"),       QStringLiteral("sale-buttons"), QStringLiteral("payments"),
    QStringLiteral("cutoff"),        QStringLiteral("devices"),      QStringLiteral("printers"),
    QStringLiteral("ticket-design"), QStringLiteral("counters"),     QStringLiteral("online"),
    QStringLiteral("updates"),       QStringLiteral("backup"),       QStringLiteral("restore"),
    QStringLiteral("setup"),         QStringLiteral("training"),     QStringLiteral("fixed-buttons")};

// Takes the list by value, so removing ids leaves the shared constant untouched.
QStringList without(QStringList ids, const QStringList& gone) {
    for (const QString& id : gone)
        ids.removeAll(id);
    return ids;
}

// ownerBlockLocked tells whether the entries of kOwnerBlock, and those generated from options, are
// expected to be locked. It is false as well for profiles that do not get the block at all.
struct EntriesCase {
    const char* name;
    ConfigurationContext context;
    QStringList expected;
    bool ownerBlockLocked;
};

} // namespace

TEST(ConfigurationEntriesTest, EachProfileGetsItsEntriesInOrder) {
    // Despite the name, this is what a profile with every permission and cash access gets before
    // the owner block. With fewer rights only part of it remains, down to "staff" alone.
    const QStringList everyone{QStringLiteral("open-cash"), QStringLiteral("catalogue"),
                               QStringLiteral("tariffs"),   QStringLiteral("import"),
                               QStringLiteral("modifiers"), QStringLiteral("floor"),
                               QStringLiteral("staff")};
    const QStringList tail{QStringLiteral("audit"), QStringLiteral("diagnostics")};
    ConfigurationContext training = context(StaffRole::owner, kAll, true);
    training.training = true;
    // The demo is in training as well, yet it must not offer "training-exit": the demo flag takes
    // precedence over the training one.
    ConfigurationContext demo = context(StaffRole::owner, kAll, true);
    demo.publicDemo = true;
    demo.training = true;
    // The helper would make any owner a manager, so the flag is cleared by hand. The owner then
    // keeps the entries given by permissions but loses the whole owner block.
    ConfigurationContext service = context(StaffRole::owner, kAll, true);
    service.service = true;
    service.manager = false;
    // In training the block loses "documents" and "training", which leaves 19 of its 21 ids. The
    // first 18 end with "setup", "training-exit" takes the place of "training", and
    // "fixed-buttons" closes the block again. The bare manager has no permissions and no cash, so
    // only "staff" comes before the locked block and "audit" is missing; the waiter gets "audit"
    // through "reports" and "open-cash" through cash access.
    const QList<EntriesCase> cases{
        {"owner", context(StaffRole::owner, kAll, true), everyone + kOwnerBlock + tail, false},
        {"owner in training", training,
         everyone +
             without(kOwnerBlock, {QStringLiteral("documents"), QStringLiteral("training")}).mid(0, 18) +
             QStringList{QStringLiteral("training-exit"), QStringLiteral("fixed-buttons")} + tail,
         false},
        {"public demo", demo,
         everyone + without(kOwnerBlock, {QStringLiteral("documents"), QStringLiteral("training")}) + tail,
         false},
        {"bare manager", context(StaffRole::manager, {}, false),
         QStringList{QStringLiteral("staff")} + kOwnerBlock + QStringList{QStringLiteral("diagnostics")},
         true},
        {"waiter with reports", context(StaffRole::waiter, {QStringLiteral("reports")}, true),
         QStringList{QStringLiteral("open-cash"), QStringLiteral("staff")} + kOwnerBlock + tail, true},
        {"plain waiter",
         context(StaffRole::waiter, {}, false),
         {QStringLiteral("staff"), QStringLiteral("diagnostics")},
         false},
        {"owner in a service session",
         service,
         {QStringLiteral("open-cash"), QStringLiteral("catalogue"), QStringLiteral("tariffs"),
          QStringLiteral("import"), QStringLiteral("modifiers"), QStringLiteral("floor"),
          QStringLiteral("staff"), QStringLiteral("audit"), QStringLiteral("diagnostics")},
         false}};
    for (const EntriesCase& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<ConfigurationEntry> entries = configurationEntries(test.context, {});
        // The matcher compares length and order as well as content, so an extra or misplaced entry
        // fails too.
        EXPECT_THAT(fixedIds(entries), ElementsAreArray(test.expected));
        for (const ConfigurationEntry& entry : entries) {
            const bool inOwnerBlock = kOwnerBlock.contains(entry.id) ||
                                      entry.id == QStringLiteral("training-exit") ||
                                      entry.id.startsWith(QStringLiteral("preferences-")) ||
                                      entry.id.startsWith(QStringLiteral("tpv-"));
            // Equality checks both directions: the whole block is locked when it should be, and an
            // entry outside it, such as "staff", stays open even then.
            EXPECT_EQ(entry.locked, inOwnerBlock && test.ownerBlockLocked) << entry.id.toStdString();
            // A live entry has a page or an action; a locked one only its sign-in.
            EXPECT_NE(bool(entry.page), bool(entry.action)) << entry.id.toStdString();
            if (entry.locked) {
                EXPECT_FALSE(entry.page) << entry.id.toStdString();
            }
        }
    }
}

TEST(ConfigurationEntriesTest, OptionPagesAndSingleOptionsFollowTheOptionTable) {
    // A manager without permissions still gets the option entries, only locked, so their number
    // can be checked without an owner.
    const QList<ConfigurationEntry> entries =
        configurationEntries(context(StaffRole::manager, {}, false), {});
    qsizetype notPrepared = 0;
    for (const TpvOption& option : tpvOptions())
        notPrepared += option.prepared ? 0 : 1;
    QStringList singles;
    QStringList pages;
    for (const ConfigurationEntry& entry : entries) {
        if (entry.id.startsWith(QStringLiteral("tpv-"))) {
            // Dropping the four characters of "tpv-" leaves the option's key. That key must exist
            // in the table, because the result of findTpvOption is dereferenced below.
            singles << entry.id.mid(4);
            EXPECT_TRUE(entry.option);
            EXPECT_EQ(entry.group, configurationGroupFor(*findTpvOption(entry.id.mid(4))));
            EXPECT_EQ(entry.keywords, findTpvOption(entry.id.mid(4))->group);
        }
        if (entry.id.startsWith(QStringLiteral("preferences-")))
            pages << entry.group;
    }
    EXPECT_EQ(singles.size(), notPrepared);
    // Fixed-button options have their own entry though no group page lists them.
    EXPECT_TRUE(singles.contains(QStringLiteral("botonFijoSalon")));
    // The equal count above does not show which options were listed. This loop rules out that a
    // prepared one took the place of one that is not.
    for (const TpvOption& option : tpvOptions()) {
        if (option.prepared) {
            EXPECT_FALSE(singles.contains(option.key)) << option.key.toStdString();
        }
    }
    // One page per group with an eligible option, in the groups' order.
    QStringList ordered;
    for (const ConfigurationGroup& group : configurationGroups()) {
        if (pages.contains(group.title))
            ordered << group.title;
    }
    // ordered holds each group title at most once, in the order of configurationGroups. Equality
    // therefore fails for pages out of order and also for two pages of the same group.
    EXPECT_EQ(pages, ordered);
    EXPECT_TRUE(pages.contains(QStringLiteral("Carta y salón")));
}

TEST(ConfigurationEntriesTest, OptionGroupsPreferTheNamedKeysOverTheirSection) {
    // Only the key and the section are set, since these are the two values the cases vary.
    const auto groupOf = [](const QString& key, const QString& section) {
        TpvOption option;
        option.key = key;
        option.group = section;
        return configurationGroupFor(option);
    };
    // The first two rows show the key winning: "ordenFamilias" goes to "Carta y salón", while the
    // unlisted key "x" from the same section "Apariencia" goes to "Venta y pantalla". The last row
    // shows the fallback: an unknown section ends in "Negocio".
    const QList<std::tuple<QString, QString, QString>> cases{
        {QStringLiteral("ordenFamilias"), QStringLiteral("Apariencia"), QStringLiteral("Carta y salón")},
        {QStringLiteral("noCobrarSinEnviar"), QStringLiteral("Seguridad"), QStringLiteral("Caja y cobros")},
        {QStringLiteral("x"), QStringLiteral("Apariencia"), QStringLiteral("Venta y pantalla")},
        {QStringLiteral("x"), QStringLiteral("Seguridad"), QStringLiteral("Personal y permisos")},
        {QStringLiteral("x"), QStringLiteral("Dispositivos"), QStringLiteral("Cocina y dispositivos")},
        {QStringLiteral("x"), QStringLiteral("Contadores"), QStringLiteral("Tickets e impresión")},
        {QStringLiteral("x"), QStringLiteral("Stock"), QStringLiteral("Carta y salón")},
        {QStringLiteral("x"), QStringLiteral("Otra"), QStringLiteral("Negocio")}};
    for (const auto& [key, section, group] : cases)
        EXPECT_EQ(groupOf(key, section), group) << key.toStdString() << " " << section.toStdString();
}

// Most entries once showed the same gear: each group has a symbol of its own, and no entry falls
// back to the gear or to a symbol missing from the resources.
TEST(ConfigurationEntriesTest, GroupsAndEntriesShowSymbolsOfTheirOwnMeaning) {
    QSet<int> groups;
    for (const ConfigurationGroup& group : configurationGroups())
        groups.insert(int(configurationSymbol(group.icon)));
    // A set drops repeats, so equal sizes mean that no two groups share a symbol.
    EXPECT_EQ(groups.size(), configurationGroups().size());
    EXPECT_FALSE(groups.contains(int(Symbol::settings)));
    QSet<int> entries;
    for (const ConfigurationEntry& entry : configurationEntries(context(StaffRole::owner, kAll, true), {})) {
        const Symbol symbol = configurationSymbol(entry.icon);
        EXPECT_NE(symbol, Symbol::settings) << entry.id.toStdString();
        EXPECT_FALSE(symbolIcon(symbol, Qt::black).isNull()) << entry.id.toStdString();
        entries.insert(int(symbol));
    }
    // Unlike groups, entries may share a symbol, so only a lower bound on the distinct ones is
    // checked.
    EXPECT_GE(entries.size(), 20);
}
