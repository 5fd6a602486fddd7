#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace norvan {

// Which of the fixed buttons have something to start. Sections and "Más" need both the section
// and the change-of-employee actions: nobody signed in, no section buttons.
struct FixedButtonActions {
    bool section = false;
    bool switchEmployee = false;
    bool clock = false;
    bool messages = false;
    bool server = false;
};

// The fixed buttons bar without widgets: which buttons stand at a window width and how much of a
// page's top bar they take.
namespace FixedButtons {

// The twelve names in the order of the bar.
const QStringList& names();
// The buttons a terminal option may hide, with their options.
const QList<std::pair<QString, const char*>>& hideable();
// How many buttons fit in a window this wide.
int fitting(double width);
// The buttons shown, in bar order: those with an action and not hidden, trimmed to what fits in
// a fixed order; the four that cannot be hidden stay even past the fit.
QStringList shown(const FixedButtonActions& actions, const QSet<QString>& hidden, double width);
// The width a page keeps free at the right of its top bar while `shown` buttons stand.
double gap(int shown);

} // namespace FixedButtons

} // namespace norvan
