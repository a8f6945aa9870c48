/*
 * Sets up content-index tests and helps them read the XML the index builds. The constructor saves
 * TZ and sets a fixed zone, opens the work folder's database and names user 1 "alice". The
 * destructor restores TZ. The Add and Insert helpers build rows from column maps and return each
 * new key, and Value, FlagsOf and Exists read rows back by key. The free functions cut elements
 * out of document text with a regular expression and read their attributes and base64 content.
 */
#include "IndexFixture.h"

#include "store/Database.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <ctime>
#include <gtest/gtest.h>
#include <stdexcept>

namespace brv::test {

namespace {

void setZone(const QByteArray& zone) {
    // A null zone, as saved when TZ was not set, unsets TZ again rather than leaving it set to an
    // empty value.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    // The C library reads TZ again only on tzset, so without it local times would keep the
    // previous zone.
    tzset();
}

} // namespace

IndexFixture::IndexFixture() : m_savedZone(qgetenv("TZ")) {
    // In POSIX TZ form "BRV-10" is a zone named BRV ten hours east of UTC, with no daylight-saving
    // rule.
    setZone("BRV-10");
    QString error;
    db = OpenDatabase(work.PublicPath(), error);
    if (!db)
        throw std::runtime_error(error.toStdString());
    // Key 1 is also the UserKey that AddFolder and AddFile give by default.
    db->exec(QStringLiteral("update users set [username]=? where [key]=1"), {QStringLiteral("alice")});
}

IndexFixture::~IndexFixture() {
    db.reset();
    setZone(m_savedZone);
}

QString IndexFixture::FolderPath(const QString& name) const {
    const QString path = env.path(QStringLiteral("media/") + name);
    QDir().mkpath(path);
    return path;
}

qint32 IndexFixture::Insert(const QString& table, const QVariantMap& columns) {
    QStringList names;
    QStringList marks;
    QVariantList values;
    // A QVariantMap iterates in key order, so names, marks and values stay aligned: {"b":2,"a":1}
    // gives "insert into [T] ([a],[b]) values (?,?)" bound to 1, 2.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << QLatin1Char('[') + it.key() + QLatin1Char(']');
        marks << QStringLiteral("?");
        values << it.value();
    }
    const QString sql = QStringLiteral("insert into [%1] (%2) values (%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!db->exec(sql, values))
        throw std::runtime_error(db->lastError().toStdString());
    // last_insert_rowid on the same connection returns the rowid of the row just inserted.
    return db->scalar(QStringLiteral("select last_insert_rowid()")).toInt();
}

qint32 IndexFixture::AddFolder(const QString& name, const QVariantMap& columns) {
    QVariantMap row = columns;
    // Folder always comes from the name, even if the columns give one, while UserKey is only
    // filled in when missing.
    row.insert(QStringLiteral("Folder"), FolderPath(name));
    if (!row.contains(QStringLiteral("UserKey")))
        row.insert(QStringLiteral("UserKey"), 1);
    return Insert(QStringLiteral("Folders"), row);
}

void IndexFixture::AddChannel(qint32 folderKey, const QVariantMap& columns) {
    QVariantMap row = columns;
    row.insert(QStringLiteral("FolderKey"), folderKey);
    Insert(QStringLiteral("Channels"), row);
}

qint32 IndexFixture::AddFile(qint32 folderKey, const QString& relativePath, const QVariantMap& columns,
                             const QByteArray& content) {
    // The path comes from the folder's stored Folder column, so the folder row must exist.
    const QString folder = Value(QStringLiteral("Folders"), QStringLiteral("Folder"), folderKey).toString();
    const QString path = folder + QLatin1Char('/') + relativePath;
    // A null content writes no file, which leaves a row whose file is missing on disk.
    if (!content.isNull())
        TestEnvironment::writeFile(path, content);
    QVariantMap row = columns;
    row.insert(QStringLiteral("FolderKey"), folderKey);
    if (!row.contains(QStringLiteral("UserKey")))
        row.insert(QStringLiteral("UserKey"), 1);
    // Filename is the last path section: "Live/b.mp3" gives "b.mp3".
    row.insert(QStringLiteral("Filename"), relativePath.section(QLatin1Char('/'), -1));
    row.insert(QStringLiteral("Path"), path);
    return Insert(QStringLiteral("Files"), row);
}

QVariant IndexFixture::Value(const QString& table, const QString& column, qint32 key) {
    return db->scalar(QStringLiteral("select [%1] from [%2] where [key]=?").arg(column, table), {key});
}

FileFlags IndexFixture::FlagsOf(qint32 fileKey) {
    const auto flag = [&](const char* column) {
        return IsFlagSet(Value(QStringLiteral("Files"), QLatin1String(column), fileKey));
    };
    return {flag("New"), flag("Changed"), flag("Renamed"), flag("Deleted"), flag("WizardChange")};
}

bool IndexFixture::Exists(const QString& table, qint32 key) {
    return db->scalar(QStringLiteral("select count(*) from [%1] where [key]=?").arg(table), {key}).toInt() >
           0;
}

IndexBuildSettings IndexFixture::Settings(bool debug) const {
    return {*db, work.IconPath(), work.MiscPath(), debug, 75};
}

void IndexFixture::Commit(const IndexBuild& delivered) {
    QString error;
    EXPECT_TRUE(CommitContentIndex(*db, delivered.Commit, error)) << error.toStdString();
}

QStringList IndexFixture::IconPathEntries() const {
    return QDir(work.IconPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QStringList Elements(const QString& xml, const QString& name) {
    // The lookahead stops "<FILE" from matching "<FILES". The first alternative takes self-closing
    // elements. The lazy ".*?" ends an element at its first closing tag.
    const QRegularExpression element(QStringLiteral("<%1(?=[ />])[^>]*?/>|<%1(?=[ />])[^>]*>.*?</%1>")
                                         .arg(QRegularExpression::escape(name)));
    QStringList found;
    for (const QRegularExpressionMatch& match : element.globalMatch(xml))
        found << match.captured();
    return found;
}

QString StartTag(const QString& element) {
    // With no '>' the index is -1, so the result is empty.
    return element.left(element.indexOf(QLatin1Char('>')) + 1);
}

QString Attribute(const QString& element, const QString& name) {
    // The reader reports the start element before it reaches the missing end tag, so one tag is
    // enough. With namespace processing off, prefixed attribute names are matched as written.
    QXmlStreamReader reader(StartTag(element));
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (!reader.attributes().hasAttribute(name))
                return {};
            return reader.attributes().value(name).toString();
        }
    }
    return {};
}

QByteArray Content(const QString& element) {
    const qsizetype start = element.indexOf(QLatin1Char('>')) + 1;
    const qsizetype end = element.lastIndexOf(QLatin1String("</"));
    // A self-closing element has no "</", so lastIndexOf gives -1 and the content is empty.
    if (end < start)
        return {};
    // For example, "<X>aGk=</X>" gives the bytes "hi".
    return QByteArray::fromBase64(element.mid(start, end - start).toLatin1());
}

QString FileNamed(const QString& xml, const QString& name) {
    for (const QString& file : Elements(xml, QStringLiteral("FILE")))
        if (Attribute(file, QStringLiteral("NAME")) == name)
            return file;
    return {};
}

QStringList FileNames(const QString& xml) {
    QStringList names;
    for (const QString& file : Elements(xml, QStringLiteral("FILE")))
        names << Attribute(file, QStringLiteral("NAME"));
    return names;
}

QByteArray Picture(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is passed to QImage::save, such as "PNG" or "JPG".
    image.save(&buffer, format);
    return bytes;
}

} // namespace brv::test
