/*
 * Reads a time zone and UTC clock from a TimeZoneSource once, at construction or on Refresh, and
 * keeps the bias, the zone's two names and a three-way daylight state. LocalTime, TimeZoneOffset
 * and ConvertToGMT work only from those stored values, so they show the moment of the last reading
 * until Refresh is called again.
 */
#include "cTime.h"

namespace brv {

namespace {

class SystemTimeZoneSource final : public TimeZoneSource {
public:
    QTimeZone zone() const override { return QTimeZone::systemTimeZone(); }
    QDateTime currentUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

const TimeZoneSource& systemSource() {
    // A function-local static is built on first use and lives until the program ends, so a default
    // cTime's m_source pointer stays valid.
    static const SystemTimeZoneSource source;
    return source;
}

// A zone observes daylight time when it is in effect now or in January or July of this year, so zones that
// kept it only in the past count as zones without it.
bool observesDaylightTime(const QTimeZone& zone, const QDateTime& utc) {
    const int year = utc.date().year();
    for (int month : {1, 7}) {
        if (zone.isDaylightTime(QDateTime(QDate(year, month, 1), QTime(12, 0), Qt::UTC)))
            return true;
    }
    return false;
}

} // namespace

cTime::cTime() : cTime(systemSource()) {}

cTime::cTime(const TimeZoneSource& source) : m_source(&source) {
    Refresh();
}

void cTime::Refresh() {
    const QTimeZone zone = m_source->zone();
    const QDateTime now = m_source->currentUtc().toUTC();
    // Drops the milliseconds, so GMT() is exact to the second.
    m_utc =
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
    // The offset is in seconds east, while the bias is in minutes west: UTC+1 gives 3600, so the
    // bias is -60.
    m_bias = -zone.standardTimeOffset(m_utc) / 60;
    m_standardName = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName);
    m_daylightName = zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName);
    if (zone.isDaylightTime(m_utc))
        m_state = kDaylightTime;
    else
        m_state = observesDaylightTime(zone, m_utc) ? kStandardTime : kNoDaylightTime;
}

QDateTime cTime::LocalTime() const {
    return m_utc.toOffsetFromUtc(shiftHours() * 3600);
}

QString cTime::TimeZoneName() const {
    switch (m_state) {
    case kStandardTime:
        return m_standardName;
    case kDaylightTime:
        return m_daylightName;
    default:
        return QStringLiteral("Unknown");
    }
}

qint16 cTime::TimeZoneOffset() const {
    const int minutesEast = -m_bias;
    int hours = minutesEast / 60;
    int rest = minutesEast % 60;
    // Moves a negative remainder into 0..59: minutes east -570 give -9 and -30, which becomes -10
    // and 30.
    if (rest < 0) {
        rest += 60;
        --hours;
    }
    // A remainder of exactly 30 rounds toward the even hour: 330 minutes east (5 h 30) gives 6,
    // and -570 stays at -10.
    if (rest > 30 || (rest == 30 && hours % 2 != 0))
        ++hours;
    return qint16(hours);
}

QDateTime cTime::ConvertToGMT(const QDateTime& dt) const {
    // Whatever zone dt carries is ignored.
    return QDateTime(dt.date(), dt.time(), Qt::UTC).addSecs(-shiftHours() * 3600);
}

} // namespace brv
