/*
 * Tests cTime by giving it a fixed zone and a fixed UTC moment through FixedZone, then checking
 * the bias, the rounded hour offset, the daylight state, the zone names and the conversions
 * between wall clock and UTC. Each cTime reads its source when built and keeps that reading until
 * Refresh; one test checks this by changing the source after the read. The default constructor is
 * tested in a child process started with TZ set, so the system zone it reads is known.
 */
#include "cTime.h"

#include "ChildProcess.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// The fields are public so a test can swap the zone and the moment after a cTime has read them.
class FixedZone : public TimeZoneSource {
public:
    FixedZone(QTimeZone zone, QDateTime utc) : m_zone(std::move(zone)), m_utc(std::move(utc)) {}
    QTimeZone zone() const override { return m_zone; }
    QDateTime currentUtc() const override { return m_utc; }

    QTimeZone m_zone;
    QDateTime m_utc;
};

// A zone without daylight time, minutes east of UTC.
QTimeZone plainZone(int minutesEast, const QString& name = "Test Standard Time") {
    // QTimeZone takes the offset in seconds, hence the factor 60: 330 minutes east becomes 19800
    // seconds.
    return QTimeZone("Test/Zone", minutesEast * 60, name, "TST");
}

QTimeZone namedZone(const char* id) {
    const QTimeZone zone(id);
    // EXPECT rather than ASSERT: a zone missing from the database fails the test, but the loop
    // still runs the other cases.
    EXPECT_TRUE(zone.isValid()) << id << " is missing from the time-zone database";
    return zone;
}

QDateTime utc(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODate).toUTC();
}

// The string has no zone suffix, so the result is in local time and only its date and time take
// part in the comparisons below.
QDateTime wallClock(const QString& iso) {
    return QDateTime::fromString(iso, Qt::ISODate);
}

} // namespace

// The bias is minutes west of UTC, so it is the negated offset. The hour offset rounds exact
// halves to the even hour: 330 minutes is 5.5 hours and gives 6, 630 is 10.5 and gives 10, -150 is
// -2.5 and gives -2. Quarter hours round to the nearest hour, as 345 to 6 and 765 to 13.
TEST(TimeTest, OffsetIsRoundedToWholeHoursHalvesToEven) {
    const QList<QPair<int, int>> cases = {
        {60, 1},    {-300, -5}, {0, 0},      {330, 6},  {570, 10},  {630, 10},
        {-210, -4}, {345, 6},   {-570, -10}, {690, 12}, {-150, -2}, {765, 13},
    };
    for (const auto& [minutesEast, hours] : cases) {
        SCOPED_TRACE(minutesEast);
        const FixedZone source(plainZone(minutesEast), utc("2024-03-01T10:00:00Z"));
        const cTime time(source);
        EXPECT_EQ(time.TimeZoneBias(), -minutesEast);
        EXPECT_EQ(time.TimeZoneOffset(), hours);
    }
}

TEST(TimeTest, ZoneWithoutDaylightTimeIsUnknown) {
    // The non-ASCII characters check that the standard name comes back unchanged.
    const QString name = QString::fromUtf8("Mitteleurop\u00e4ische Normalzeit \u6771\u4eac");
    const FixedZone source(plainZone(60, name), utc("2024-07-15T10:00:00Z"));
    const cTime time(source);
    // State 0 means the zone has no daylight time at the moment read. TimeZoneName then reports
    // "Unknown", while the standard names still carry the zone's own name.
    EXPECT_EQ(time.DSTType(), 0);
    EXPECT_FALSE(time.DSTInEffect());
    EXPECT_EQ(time.TimeZoneName(), "Unknown");
    EXPECT_EQ(time.StandardTimeZoneName(), name);
    EXPECT_EQ(time.StandardName(), name);
}

TEST(TimeTest, DaylightStateOfRealZones) {
    struct Case {
        const char* zone;
        const char* utc;
        qint32 state;
        qint16 offset;
        const char* localTime;
    };
    // State 2 is daylight time, 1 is standard time and 0 is a zone without daylight time now. The
    // offset stays the standard one, so Berlin is 1 in July, and Adelaide, at 9.5 hours, rounds to
    // 10.
    const QList<Case> cases = {
        {"Europe/Berlin", "2024-07-15T23:30:00Z", 2, 1, "2024-07-16T01:30:00"},
        {"Europe/Berlin", "2024-01-15T23:30:00Z", 1, 1, "2024-01-16T00:30:00"},
        {"America/New_York", "2024-01-16T02:15:10Z", 1, -5, "2024-01-15T21:15:10"},
        {"America/New_York", "2024-07-16T02:15:10Z", 2, -5, "2024-07-15T22:15:10"},
        {"Australia/Adelaide", "2024-01-15T14:00:00Z", 2, 10, "2024-01-16T01:00:00"},
        {"Australia/Adelaide", "2024-07-15T14:00:00Z", 1, 10, "2024-07-16T00:00:00"},
        // Daylight time in the past only.
        {"Asia/Tokyo", "2024-07-15T12:00:00Z", 0, 9, "2024-07-15T21:00:00"},
        {"Europe/Moscow", "2024-07-15T12:00:00Z", 0, 3, "2024-07-15T15:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
        const FixedZone source(namedZone(c.zone), utc(c.utc));
        const cTime time(source);
        EXPECT_EQ(time.DSTType(), c.state);
        EXPECT_EQ(time.DSTInEffect(), c.state == 2);
        EXPECT_EQ(time.TimeZoneOffset(), c.offset);
        // The current name follows the state: the daylight name in state 2, the standard name in
        // state 1, otherwise "Unknown".
        const QString expectedName = c.state == 2   ? time.DaylightTimeZoneName()
                                     : c.state == 1 ? time.StandardTimeZoneName()
                                                    : QStringLiteral("Unknown");
        EXPECT_EQ(time.TimeZoneName(), expectedName);
        EXPECT_FALSE(time.StandardTimeZoneName().isEmpty());
        EXPECT_EQ(time.DaylightName(), time.DaylightTimeZoneName());
        const QDateTime local = time.LocalTime();
        // Rebuilding from date and time drops whatever zone LocalTime attached, so only the wall
        // clock is compared with the local-time value from wallClock.
        EXPECT_EQ(QDateTime(local.date(), local.time()), wallClock(c.localTime));
        // The wall clock of LocalTime leads back to the moment read.
        EXPECT_EQ(time.ConvertToGMT(local), time.GMT());
    }
}

TEST(TimeTest, ConvertToGmtShiftsTheWallClock) {
    struct Case {
        int minutesEast;
        const char* local;
        const char* gmt;
    };
    // The rounded hour offset is what shifts the clock: at 330 minutes east, 12:00 becomes 06:00,
    // not 06:30. At two hours east, 00:30 on 1 March falls back to 22:30 on 29 February.
    const QList<Case> cases = {
        {-300, "2024-03-01T12:00:00", "2024-03-01T17:00:00Z"},
        {-300, "2024-12-31T22:30:00", "2025-01-01T03:30:00Z"},
        {120, "2024-03-01T00:30:00", "2024-02-29T22:30:00Z"},
        {330, "2024-03-01T12:00:00", "2024-03-01T06:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        const FixedZone source(plainZone(c.minutesEast), utc("2024-03-01T10:00:00Z"));
        EXPECT_EQ(cTime(source).ConvertToGMT(wallClock(c.local)), utc(c.gmt));
    }
    // In daylight time the shift is one hour more.
    const FixedZone berlin(namedZone("Europe/Berlin"), utc("2024-07-15T10:00:00Z"));
    // Berlin's standard hour plus the daylight hour: 01:30 on the 16th is 23:30 UTC on the 15th.
    EXPECT_EQ(cTime(berlin).ConvertToGMT(wallClock("2024-07-16T01:30:00")), utc("2024-07-15T23:30:00Z"));
}

TEST(TimeTest, LocalTimeCarriesIntoThePreviousDay) {
    // 02:00 UTC at five hours west is 21:00 the day before, and 2024 is a leap year, so the date
    // is 29 February.
    const FixedZone source(plainZone(-300), utc("2024-03-01T02:00:00Z"));
    const QDateTime local = cTime(source).LocalTime();
    EXPECT_EQ(local.date(), QDate(2024, 2, 29));
    EXPECT_EQ(local.time(), QTime(21, 0));
}

TEST(TimeTest, ReadingIsKeptUntilRefresh) {
    // The 999 milliseconds are dropped from GMT, not rounded up: it reads 10:00:05.
    FixedZone source(plainZone(60), QDateTime(QDate(2024, 3, 1), QTime(10, 0, 5, 999), Qt::UTC));
    cTime time(source);
    EXPECT_EQ(time.GMT(), utc("2024-03-01T10:00:05Z"));

    source.m_zone = plainZone(-300);
    source.m_utc = utc("2024-03-02T11:00:00Z");
    // This is still the first reading: 60 minutes east gives bias -60. Refresh then reads the
    // source again and gets 300 for five hours west.
    EXPECT_EQ(time.TimeZoneBias(), -60);
    EXPECT_EQ(time.GMT(), utc("2024-03-01T10:00:05Z"));
    time.Refresh();
    EXPECT_EQ(time.TimeZoneBias(), 300);
    EXPECT_EQ(time.GMT(), utc("2024-03-02T11:00:00Z"));
}

// Runs in the child process and prints the bias and both zone names, separated by '|', for the
// parent to check.
BRV_TEST_CHILD(system_zone) {
    const cTime time;
    QTextStream(stdout) << time.TimeZoneBias() << '|' << time.StandardTimeZoneName() << '|'
                        << time.DaylightTimeZoneName() << Qt::endl;
    return 0;
}

TEST(TimeTest, DefaultReadsTheSystemZone) {
    const QByteArray saved = qgetenv("TZ");
    // TZ is set only around starting the child, which inherits it. The previous value, or its
    // absence, is restored at once so later tests see the same environment.
    qputenv("TZ", "America/Chicago");
    auto child = test::startChild("system_zone", {});
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitCode(), 0);
    // The names are in the user's language; the bias is not.
    const QStringList values = QString::fromUtf8(child->readAllStandardOutput()).trimmed().split('|');
    ASSERT_EQ(values.size(), 3);
    // Chicago is six hours west of UTC in standard time, so the bias is 360; the standard and
    // daylight names must also differ.
    EXPECT_EQ(values[0], "360");
    EXPECT_FALSE(values[1].isEmpty());
    EXPECT_NE(values[1], values[2]);
}
