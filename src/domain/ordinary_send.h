#pragma once

#include "domain/json_fields.h"
#include "domain/tab_order.h"

#include <QSet>
#include <map>

namespace norvan {

// The member a march writes on the lines it releases: the id of the account whose course it
// marched. The account keeps the fact as long as it keeps one of those lines (voided or not); a
// line moved in from another account brings that account's march, which does not march this one.
inline constexpr char kMarchedOn[] = "marchedOn";

// Which courses of an account leave with an ordinary send («Enviar»): drinks, the first course,
// and a course once marched on this account, whose later units the kitchen cooks with it. Every
// other course is held until it is marched.
class CourseRelease {
public:
    explicit CourseRelease(const TabOrder& account) : m_first(account.firstCourse()) {
        const std::string id = account.id.toStdString();
        for (const OrderLine& line : account.lines) {
            if (line.course <= m_first || m_marched.contains(line.course))
                continue;
            const Json* marched = jsonField(line.details, kMarchedOn);
            if (marched && marched->is_string() && marched->get_ref<const std::string&>() == id)
                m_marched.insert(line.course);
        }
    }

    bool leavesNow(qint64 course) const {
        return course == 0 || course <= m_first || m_marched.contains(course);
    }
    // A live line with units that wait for their course's march.
    bool held(const OrderLine& line) const {
        return !line.voided && line.sent < line.quantity && !leavesNow(line.course);
    }

private:
    qint64 m_first;
    QSet<qint64> m_marched;
};

// The units an ordinary send takes now: what «Enviar» promises.
inline qint64 ordinarySendUnits(const TabOrder& account) {
    const CourseRelease release(account);
    qint64 units = 0;
    for (const OrderLine& line : account.lines) {
        if (!line.voided && line.sent < line.quantity && release.leavesNow(line.course))
            units += line.quantity - line.sent;
    }
    return units;
}

// The unsent units of each held course, in course order.
inline std::map<qint64, qint64> heldUnitsByCourse(const TabOrder& account) {
    const CourseRelease release(account);
    std::map<qint64, qint64> held;
    for (const OrderLine& line : account.lines) {
        if (release.held(line))
            held[line.course] += line.quantity - line.sent;
    }
    return held;
}

inline qint64 heldUnits(const TabOrder& account) {
    qint64 units = 0;
    for (const auto& [course, count] : heldUnitsByCourse(account))
        units += count;
    return units;
}

// What a payment that closes its account does with the courses still held: fires them now, or
// closes them as already served. Either is the waiter's own choice, asked apart.
enum class HeldAtClose { fire, served };

// What a payment sends to preparation before it is recorded.
struct PaymentSend {
    bool now = false;  // what «Enviar» would send
    bool held = false; // the held courses too
    bool closes = false;
    // Units the payment leaves unsent that were its to send: the owner's «No permitir cobrar sin
    // enviar» refuses the payment while there are any.
    qint64 leftUnsent = 0;
};

// The one decision of what a payment sends. `closes`: the payment pays its account off (a part
// split off is an account of its own, so paying it at once closes it). `sendNow`: the waiter's
// answer for what «Enviar» would send. A payment that leaves the account open leaves its held
// courses waiting for their march; one that closes it does with them what `held` says.
inline PaymentSend paymentSend(const TabOrder& account, bool closes, bool sendNow, HeldAtClose held) {
    PaymentSend send;
    send.closes = closes;
    send.now = sendNow;
    send.held = closes && held == HeldAtClose::fire;
    if (!sendNow)
        send.leftUnsent += ordinarySendUnits(account);
    if (closes && !send.held)
        send.leftUnsent += heldUnits(account);
    return send;
}

} // namespace norvan
