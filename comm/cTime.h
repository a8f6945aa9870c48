#pragma once

#include "TimeZoneSource.h"
#include "brvcomm_export.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace brv {

// The computer's time zone and the UTC time at the moment of creation or of the last Refresh. Daylight time
// always counts as one hour.
class BRVCOMM_EXPORT cTime {
public:
    // Reads the system time zone and clock.
    cTime();
    // Reads the zone and clock of the source, which must outlive the object.
    explicit cTime(const TimeZoneSource& source);

    // The UTC time shifted by the whole-hour offset, plus one hour in daylight time; date() and time() give
    // that wall-clock time.
    QDateTime LocalTime() const;
    // 0 the zone has no daylight time, 1 standard time in effect, 2 daylight time in effect.
    qint32 DSTType() const { return m_state; }
    // The name of the time in effect, "Unknown" for a zone without daylight time.
    QString TimeZoneName() const;
    const QString& StandardTimeZoneName() const { return m_standardName; }
    const QString& DaylightTimeZoneName() const { return m_daylightName; }
    // Whole hours east of UTC without the daylight shift; a half hour goes to the even neighbour.
    qint16 TimeZoneOffset() const;
    // Minutes of standard time: UTC = local time + bias.
    qint32 TimeZoneBias() const { return m_bias; }
    // The UTC date and time of the last reading, to the second.
    const QDateTime& GMT() const { return m_utc; }
    bool DSTInEffect() const { return m_state == kDaylightTime; }
    const QString& DaylightName() const { return m_daylightName; }
    const QString& StandardName() const { return m_standardName; }

    void Refresh();
    // The wall-clock time of dt, taken as local time, shifted back to UTC.
    QDateTime ConvertToGMT(const QDateTime& dt) const;

private:
    static constexpr qint32 kNoDaylightTime = 0;
    static constexpr qint32 kStandardTime = 1;
    static constexpr qint32 kDaylightTime = 2;

    // Hours from UTC to the wall clock of the moment read.
    int shiftHours() const { return TimeZoneOffset() + (DSTInEffect() ? 1 : 0); }

    const TimeZoneSource* m_source;
    qint32 m_bias = 0;
    qint32 m_state = kNoDaylightTime;
    QString m_standardName;
    QString m_daylightName;
    QDateTime m_utc;
};

} // namespace brv
