/*
 * Builds the XML documents the responder answers service requests with, and sends bodies through
 * the session wrapper. Each document is written into a cIndexDocument whose writer the helpers
 * append to in turn, so every element must be ended before Finish is called. The database dump
 * walks the catalog's tables, then each table's non-secret columns, then its rows. It compares the
 * connection's failure count before and after, so a dump that lost a table is rejected. The folder
 * fix commits its index rows only after the service took the document.
 */
#include "ClientData.h"

#include "Responder.h"
#include "cConnect.h"
#include "cFolderFix.h"
#include "cTime.h"
#include "index/BRV_ContentIndex.h"
#include "store/DbConnection.h"
#include "store/ProgramContext.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QVersionNumber>

namespace brv {

namespace {

// Source name written into both documents this file builds.
const QString kClientSource = QStringLiteral("BRVCONTENTSERVER");
// Deadline shared by all tries of one folder-fix send, not a limit for each try.
constexpr std::chrono::minutes kFixSendTime{5};

// A column's data type as the service has always been told it (the ADO type numbers) with its size.
struct ColumnType {
    int type;
    int size;
};

// Maps a declared column type, compared trimmed and upper-cased, to a type number and size:
// "text(50)" gives {202, 50}. Any declared type not listed, an empty one included, falls through
// to {203, 536870910}.
ColumnType columnType(const QString& declared) {
    static const QRegularExpression textSize(QStringLiteral("^TEXT\\((\\d+)\\)$"));
    const QString word = declared.trimmed().toUpper();
    if (const QRegularExpressionMatch m = textSize.match(word); m.hasMatch())
        return {202, m.captured(1).toInt()};
    if (word == QLatin1String("COUNTER") || word == QLatin1String("LONG") || word == QLatin1String("INTEGER"))
        return {3, 4};
    if (word == QLatin1String("BIT"))
        return {11, 2};
    if (word == QLatin1String("CURRENCY"))
        return {6, 8};
    if (word == QLatin1String("DATETIME"))
        return {7, 8};
    if (word == QLatin1String("SINGLE"))
        return {4, 4};
    return {203, 536870910};
}

// Passwords and other secrets stay on the computer, in whatever table they are.
bool isSecretColumn(const QString& name) {
    // Matches the words anywhere in the name and in any case, so columns such as "UserPassword" or
    // "LoginPwd" are left out of the dump.
    static const QRegularExpression secret(QStringLiteral("pass|pwd|secret|credential"),
                                           QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// A null value becomes the word NULL rather than an empty element. BIT and DATETIME columns go
// through the index formatting helpers, and anything else is its string form, trimmed.
QString fieldText(const QVariant& value, const ColumnType& type) {
    if (value.isNull())
        return QStringLiteral("NULL");
    if (type.type == 11)
        return IndexBooleanText(value);
    if (type.type == 7)
        return IndexDateText(value);
    return value.toString().trimmed();
}

void writeClient(QXmlStreamWriter& xml, const ClientIdentity& identity) {
    xml.writeTextElement(QStringLiteral("NAME"), identity.ClientMachineName);
    xml.writeTextElement(QStringLiteral("ID"), identity.ClientGUID);
}

struct Column {
    QString name;
    ColumnType type;
};

// Reads the table's columns in declared order, with the table name bound as a parameter. Secret
// columns are dropped here, so neither the select nor the FIELD elements ever name them.
QList<Column> columnsOf(DbConnection& db, const QString& table) {
    QList<Column> columns;
    QSqlQuery info = db.query(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
    while (info.next()) {
        const QString name = info.value(0).toString();
        if (!isSecretColumn(name))
            columns.append({name, columnType(info.value(1).toString())});
    }
    return columns;
}

// Names come from the database's own catalog, quoted as identifiers.
QString quotedName(const QString& name) {
    // Doubles each embedded quote, so a name a"b becomes "a""b" and cannot end the identifier
    // early.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

void writeTable(QXmlStreamWriter& xml, DbConnection& db, const QString& table) {
    const QList<Column> columns = columnsOf(db, table);
    xml.writeStartElement(QStringLiteral("TABLE"));
    xml.writeAttribute(QStringLiteral("NAME"), table);
    QStringList names;
    for (const Column& column : columns)
        names << quotedName(column.name);
    // With every column dropped, no select runs and the default query stays inactive, so the table
    // goes out as an empty TABLE element.
    QSqlQuery rows = names.isEmpty()
                         ? QSqlQuery()
                         : db.query(QStringLiteral("select %1 from %2")
                                        .arg(names.join(QStringLiteral(", ")), quotedName(table)));
    while (rows.isActive() && rows.next()) {
        xml.writeStartElement(QStringLiteral("RECORD"));
        // Result values are read by the same index as columns, because the select lists the names
        // in that order.
        for (int i = 0; i < columns.size(); ++i) {
            xml.writeStartElement(QStringLiteral("FIELD"));
            xml.writeAttribute(QStringLiteral("NAME"), columns[i].name);
            xml.writeAttribute(QStringLiteral("TYPE"), QString::number(columns[i].type.type));
            xml.writeAttribute(QStringLiteral("SIZE"), QString::number(columns[i].type.size));
            const QString text = fieldText(rows.value(i), columns[i].type);
            // An empty string writes no text and leaves the FIELD element empty; a null value
            // never arrives here empty, since it reads NULL.
            if (!text.isEmpty())
                xml.writeCharacters(text);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

// A part that is missing or not a number reads 0, so "2" gives "2.0.0".
QString PlainVersion(const QString& version) {
    const QVersionNumber number = QVersionNumber::fromString(version);
    return QStringLiteral("%1.%2.%3")
        .arg(number.majorVersion())
        .arg(number.minorVersion())
        .arg(number.microVersion());
}

QString ClientDetailsXml(const ClientIdentity& identity, const QString& pollUrl, const TimeZoneSource* zone) {
    cIndexDocument document(kClientSource, QStringLiteral("CLIENTDETAILS"), false);
    QXmlStreamWriter& xml = document.Writer();
    // Without a zone source the default cTime is used.
    const cTime time = zone ? cTime(*zone) : cTime();
    xml.writeStartElement(QStringLiteral("CLIENT"));
    writeClient(xml, identity);
    xml.writeTextElement(QStringLiteral("TXVER"), PlainVersion(QStringLiteral(BRV_VERSION)));
    xml.writeEmptyElement(QStringLiteral("TIME"));
    xml.writeAttribute(QStringLiteral("ZONENAME"), time.StandardTimeZoneName());
    xml.writeAttribute(QStringLiteral("BIAS"), QString::number(time.TimeZoneBias()));
    xml.writeAttribute(QStringLiteral("OFFSET"), QString::number(time.TimeZoneOffset()));
    xml.writeAttribute(QStringLiteral("DSTNAME"), time.DaylightTimeZoneName());
    xml.writeAttribute(QStringLiteral("DSTON"),
                       time.DSTInEffect() ? QStringLiteral("True") : QStringLiteral("False"));
    // LOCAL is the local time in month/day/year order with a 24-hour clock.
    xml.writeAttribute(QStringLiteral("LOCAL"),
                       time.LocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")));
    xml.writeTextElement(QStringLiteral("POLLURL"), pollUrl);
    xml.writeEndElement();
    return document.Finish();
}

std::optional<QString> ClientDatabaseXml(DbConnection& db, const ClientIdentity& identity, bool debugMode,
                                         const QString& miscPath) {
    // Count of failed statements before the dump; any rise by the end means some table query
    // failed.
    const quint64 failures = db.failureCount();
    cIndexDocument document(kClientSource, QStringLiteral("CLIENTDATABASE"), false);
    QXmlStreamWriter& xml = document.Writer();
    xml.writeStartElement(QStringLiteral("CLIENT"));
    writeClient(xml, identity);
    xml.writeEndElement();
    QSqlQuery tables = db.query(QStringLiteral(
        "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by rowid"));
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    // All table names are read and the catalog statement is finished before any table's own query
    // runs on the same connection.
    tables.finish();
    for (const QString& table : names)
        writeTable(xml, db, table);
    // A table that could not be read would go out as an empty one.
    if (db.failureCount() != failures)
        return std::nullopt;
    const QString text = document.Finish();
    // The error from saving the debug copy is not checked; the text is returned either way.
    if (debugMode) {
        QString error;
        SaveDebugDocument(miscPath, text, error);
    }
    return text;
}

void SendClientData(cConnect& session, qint32 nRequestKey, ClientData nType, const QString& cDataString) {
    // The time zone and the stamp are taken once before the send. The session key comes from
    // SendInSession when it calls the lambda.
    const cTime zone;
    const int stamp = TmrNow();
    const QString body = ContentBody(cDataString);
    const cResponse reply = session.SendInSession([&](qint32 key) {
        return session.Comm.SendToBRV(SendClientDataUrl(session.GatewayURL, nType, key, nRequestKey,
                                                        zone.StandardTimeZoneName(), zone.TimeZoneOffset(),
                                                        stamp),
                                      body);
    });
    // Only errors in the reply are recorded, with the reply's XML as the detail.
    if (!reply.Errors.isEmpty())
        session.AddError(CommErrClientData, reply.xml);
}

FolderFixOutcome SendFolderFix(Responder& responder, qint32 key) {
    cFolderFix fix;
    fix.ConnString = responder.db().path();
    fix.DebugMode = responder.context().DebugMode;
    fix.IconSize = responder.thumbSize();
    // The fix runs on the responder's database path, debug mode and thumbnail size. A failed build
    // or empty XML sends nothing.
    const IndexBuild build = fix.GetFixXML(key);
    if (build.failed() || build.Xml.isEmpty())
        return FolderFixOutcome::NotBuilt;
    // Sent although the poll that runs this request holds the wrapper; the address and body are made once.
    cConnect& session = responder.session();
    const int stamp = TmrNow();
    // The address is rebuilt for each key SendWithRetries passes, always with the same stamp, and
    // all tries share the five-minute deadline.
    if (!session.SendWithRetries(
            [&](qint32 key) { return SendIndexUpdateUrl(session.GatewayURL, key, stamp); },
            ContentBody(build.Xml), CommErrIndexUpdate, QDeadlineTimer(kFixSendTime)))
        return FolderFixOutcome::NotDelivered;
    // The service has what it asked for; rows that cannot be settled now go out again next time.
    QString error;
    // The commit's error text is not used: the outcome is Delivered once the send succeeded.
    CommitContentIndex(responder.db(), build.Commit, error);
    return FolderFixOutcome::Delivered;
}

} // namespace brv
