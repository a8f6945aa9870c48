/*
 * Checks the XML documents built for the server. PlainVersion drops leading zeros from each
 * version part. ClientDetailsXml reports identity, time zone and poll address with XML escaping.
 * ClientDatabaseXml dumps every table of an IndexFixture database row by row, leaves password
 * columns out, and writes debug.xml to the given folder only when asked.
 */
#include "ClientData.h"

#include "IndexFixture.h"
#include "TimeZoneSource.h"
#include "cConnect.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// Gives a fixed zone and a fixed instant so the TIME attributes can be compared exactly.
class FixedZone : public TimeZoneSource {
public:
    QTimeZone zone() const override { return QTimeZone("America/New_York"); }
    QDateTime currentUtc() const override {
        return QDateTime(QDate(2026, 7, 1), QTime(16, 0), QTimeZone::utc());
    }
};

const ClientIdentity kIdentity{QStringLiteral("GUID7"), QStringLiteral("desk & co")};

TEST(PlainVersion, EachPartAPlainNumber) {
    // Each dot-separated part is read as a number, so 01 becomes 1 and 0083 becomes 83.
    EXPECT_EQ(PlainVersion("3.01.0083"), "3.1.83");
    EXPECT_EQ(PlainVersion("1.0.0"), "1.0.0");
}

TEST(ClientDetails, ComputerVersionZoneAndPollAddress) {
    const FixedZone zone;
    const QString xml = ClientDetailsXml(kIdentity, "http://poll.test/p.asp?a=1&b=2", &zone);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\"?>\r\n<BRVXML TITLE=\"BrisvaneXML\""))
        << xml.toStdString();
    EXPECT_EQ(Elements(xml, "TRANSMITTER").size(), 0);
    const QString header = Elements(xml, "HEADER").value(0);
    EXPECT_EQ(Attribute(header, "PURPOSE"), "CLIENTDETAILS");
    EXPECT_EQ(Attribute(header, "SOURCE"), "BRVCONTENTSERVER");
    EXPECT_TRUE(xml.contains("<CLIENT><NAME>desk &amp; co</NAME><ID>GUID7</ID><TXVER>")) << xml.toStdString();
    const QString time = Elements(xml, "TIME").value(0);
    // At 16:00 UTC in summer, New York is on daylight time, so LOCAL reads 12:00 and DSTON is
    // True. BIAS 300 minutes and OFFSET -5 hours follow the zone's standard offset, not the
    // daylight one.
    EXPECT_EQ(Attribute(time, "BIAS"), "300");
    EXPECT_EQ(Attribute(time, "OFFSET"), "-5");
    EXPECT_EQ(Attribute(time, "DSTON"), "True");
    EXPECT_EQ(Attribute(time, "LOCAL"), "07/01/2026 12:00:00");
    // The & in the poll address is written as &amp;, just as it is in the client name.
    EXPECT_TRUE(xml.contains("<POLLURL>http://poll.test/p.asp?a=1&amp;b=2</POLLURL></CLIENT>"));
}

class ClientDatabaseTest : public ::testing::Test {
public:
    IndexFixture index;
};

// Every user table row by row, an added one too; nulls read NULL, empty texts stay empty, and no password
// column leaves the computer.
TEST_F(ClientDatabaseTest, EveryTableWithoutSecrets) {
    const qint32 folder = index.AddFolder("f");
    index.AddFile(folder, "a.mp3", {{"Title", ""}, {"Description", QVariant()}});
    // The password set here must not appear anywhere in the document.
    ASSERT_TRUE(index.db->exec("update users set [password]='hunter2' where [key]=1"));
    // A table the test creates itself is exported along with the fixture's tables.
    ASSERT_TRUE(index.db->exec("create table OldStuff ([key] integer primary key, [Note] LONGTEXT)"));
    ASSERT_TRUE(index.db->exec("insert into OldStuff ([Note]) values ('kept')"));

    const QString xml = ClientDatabaseXml(*index.db, kIdentity, false, index.work.MiscPath()).value_or("");
    EXPECT_FALSE(xml.contains("hunter2"));
    EXPECT_FALSE(xml.contains("NAME=\"password\"", Qt::CaseInsensitive));
    EXPECT_TRUE(xml.contains("<FIELD NAME=\"username\" TYPE=\"202\" SIZE=\"50\">alice</FIELD>"))
        << xml.toStdString();
    // An empty text may come out as an empty or a self-closing element, and either passes. It must
    // not read NULL the way the null Description does.
    EXPECT_TRUE(xml.contains("<FIELD NAME=\"Title\" TYPE=\"203\" SIZE=\"536870910\"></FIELD>") ||
                xml.contains("<FIELD NAME=\"Title\" TYPE=\"203\" SIZE=\"536870910\"/>"));
    EXPECT_TRUE(xml.contains("<FIELD NAME=\"Description\" TYPE=\"203\" SIZE=\"536870910\">NULL</FIELD>"));
    EXPECT_TRUE(xml.contains("<TABLE NAME=\"OldStuff\"><RECORD><FIELD NAME=\"key\""));
    EXPECT_TRUE(xml.contains(">kept</FIELD>"));
    for (const char* table : {"ErrorLog", "Files", "Folders", "Channels", "Users", "Uploads", "Messages"})
        EXPECT_TRUE(xml.contains(QString("<TABLE NAME=\"%1\"").arg(table))) << table;
    EXPECT_FALSE(QFile::exists(index.work.MiscPath() + "/debug.xml"));

    // Passing true writes debug.xml into the folder given as the last argument.
    ClientDatabaseXml(*index.db, kIdentity, true, index.work.MiscPath());
    EXPECT_TRUE(QFile::exists(index.work.MiscPath() + "/debug.xml"));
}

} // namespace
