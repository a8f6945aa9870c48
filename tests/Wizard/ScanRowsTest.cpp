// The rows a folder scan writes, column by column and byte by byte: each column's stored type and bytes, so
// that no change to the scan alters what the other programs read.
#include "FolderPreparation.h"
#include "WizardFixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brv;
using namespace brv::test;

namespace {

using Row = std::vector<std::string>;

// The column order used by both storedRows and FileRow; rows are compared position by position, so
// the two must list the columns in the same order.
const QByteArray kFileColumns[] = {
    "key",      "FolderKey", "UserKey",     "Size",    "Attributes",   "ModDateTime", "CreateDateTime",
    "Changed",  "New",       "Deleted",     "Renamed", "WizardChange", "TokenMedia",  "Version",
    "Sequence", "Title",     "Description", "Path",    "Cargo",        "Filename",    "OldName"};
// The folder columns, in the order the expected folder row in NewFolderRowsAndStatusLines lists
// them.
const QByteArray kFolderColumns[] = {"key", "UserKey", "Type", "New", "Deleted", "AddToScan", "Folder"};

// A cell as "Column=type:bytes"; an invalid value is Null, a number is an integer, a string is UTF-8 text.
std::string cell(const QByteArray& column, const QVariant& value) {
    // Builds the same text that storedRows derives from SQLite's typeof and hex. For example,
    // cell("Size", 5) gives "Size=integer:5", which matches the stored integer 5, since hex()
    // turns an integer into its text "5" first.
    QByteArray typed;
    // An invalid QVariant stands for SQL NULL. hex(NULL) is empty, so both sides give "null:".
    if (!value.isValid())
        typed = "null:";
    else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        typed = "integer:" + QByteArray::number(value.toLongLong());
    else
        typed = "text:" + value.toString().toUtf8();
    return (column + '=' + typed).toStdString();
}

// N comes from the array's size, so the loop below always covers exactly the listed columns.
template <size_t N>
std::vector<Row> storedRows(DbConnection& db, const QString& table, const QByteArray (&columns)[N]) {
    // Each column adds two selected values, its type and then its hex, so column i is read at
    // indexes 2i and 2i+1.
    QStringList cells;
    for (const QByteArray& column : columns)
        cells << QStringLiteral("typeof([%1]), hex([%1])").arg(QString::fromLatin1(column));
    // Column and table names come from the test itself.
    QSqlQuery q = db.query(QStringLiteral("select %1 from %2 order by [key]").arg(cells.join(", "), table));
    std::vector<Row> rows;
    while (q.next()) {
        Row row;
        for (size_t i = 0; i < N; ++i) {
            const QByteArray type = q.value(int(2 * i)).toString().toLatin1();
            // Decoding the hex gives the exact stored bytes, so trailing spaces or replacement
            // characters in a name are compared byte for byte.
            const QByteArray bytes = QByteArray::fromHex(q.value(int(2 * i + 1)).toString().toLatin1());
            row.push_back((columns[i] + '=' + type + ':' + bytes).toStdString());
        }
        rows.push_back(row);
    }
    return rows;
}

// Reads the file's birth time through statx. Where the file system gives none, the result is
// invalid, and the expected CreateDateTime becomes NULL.
QVariant createdOf(const QByteArray& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return {};
    return QDateTime::fromSecsSinceEpoch(sx.stx_btime.tv_sec, Qt::UTC).toString(Qt::ISODate);
}

bool setModified(const QByteArray& path, qint64 seconds, long nanoseconds = 0) {
    // UTIME_OMIT leaves the access time as it is; only the modification time is set, and symbolic
    // links are followed.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

// What a scanned file's row holds beside its path.
struct ScannedFile {
    // For the link entry, path is the link itself and target is a.mp3.
    QByteArray path;   // as the file system has it
    QByteArray target; // the file whose facts a link shows; empty for a file
    // The path as read from UTF-8, which is the text the Path and Indexing lines must carry.
    QVariant storedPath;
    QVariant name;
    // 5 is the length of the default content "media"; empty and URL files set their own size.
    qint64 size = 5;
    // 32 by default, and 33 for the read-only ro.mp3.
    qint32 attributes = 32;
    // The whole-second UTC text, or NULL for a time before 1970.
    QVariant modified;
    // The URL a shortcut file holds; NULL for media files.
    QVariant cargo;
};

// Matches on "/name", so "a.mp3" does not match "data.mp3". Returns files.size() when nothing
// matches, and the first match otherwise.
size_t indexOf(const std::vector<ScannedFile>& files, const QByteArray& name) {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const ScannedFile& f) { return f.path.endsWith('/' + name); });
    return size_t(found - files.begin());
}

class ScanRows : public ::testing::Test {
protected:
    // Loads one exclusion row into the program before each test. With it, the 2048-byte big.avi is
    // left out of the expected rows, and the new-folder test expects a single "MEDIA TOO LARGE"
    // prompt.
    void SetUp() override {
        ASSERT_TRUE(fx.db().exec("insert into exclusions ([name], [type], [alert]) values ('1024', 2, 1)"));
        ASSERT_TRUE(fx.program().Exclusions().Load(fx.db()));
    }

    // A tree of every kind of name and file the scan meets; its rows in walk order.
    std::vector<ScannedFile> MakeTree(const QString& root) {
        // Names are joined as raw bytes, so a name that is not UTF-8, such as caf\xe9.mp3, is
        // written as it stands.
        const QByteArray r = QFile::encodeName(root) + '/';
        // Every file gets this time plus 999,999,999 ns, and the expected text is still 05:06:07,
        // so the stored time drops the fraction rather than rounding it up.
        const qint64 when =
            QDateTime::fromString(QStringLiteral("2021-03-04T05:06:07Z"), Qt::ISODate).toSecsSinceEpoch();
        const QVariant whenText = QStringLiteral("2021-03-04T05:06:07Z");
        const auto write = [&](const QByteArray& relative, const QByteArray& content = "media") {
            const QByteArray path = r + relative;
            QDir().mkpath(QFileInfo(QFile::decodeName(path)).absolutePath());
            EXPECT_TRUE(TestEnvironment::writeBytesNamed(path, content)) << path.toStdString();
            EXPECT_TRUE(setModified(path, when, 999'999'999)) << path.toStdString();
        };
        // These files are written but get no entry, so every expected row set leaves them out: dot
        // names and dot folders, tilde names (also behind a leading space), Thumbs.db, desktop.INI
        // in any case, and .tmp files.
        for (const QByteArray& skipped :
             {QByteArray(".hidden.mp3"), QByteArray(".cache/c.mp3"), QByteArray("~temp.mp3"),
              QByteArray(" ~lead.mp3"), QByteArray("Thumbs.db"), QByteArray("desktop.INI"),
              QByteArray("x.tmp"), QByteArray("Sub/.h/in-hidden.mp3")})
            write(skipped);
        write("big.avi", QByteArray(2048, 'x'));
        // Listed in the order the rows must come out: each folder's files in byte order of their
        // names, then its subfolders in byte order.
        const QByteArray names[] = {" spaced  name .mp3",
                                    "It's \"q\".mp3",
                                    "M\xc3\xbcsik \xe2\x80\x93 \xe2\x98\x83.mp3",
                                    "UPPER.URL",
                                    "a.mp3",
                                    "bare.url",
                                    "caf\xe9.mp3",
                                    "empty.mp3",
                                    "link.mp3",
                                    "old.mp3",
                                    "ro.mp3",
                                    "site.url",
                                    "trail.mp3 ",
                                    "\xe6\x97\xa5\xe6\x9c\xac.ogg",
                                    "Sub/inner.mp3",
                                    "Sub/Deeper/x.avi",
                                    "Sub 2/y.mp3",
                                    "\xc3\x9cnter/z.mp3"};
        std::vector<ScannedFile> files;
        for (const QByteArray& name : names) {
            ScannedFile file;
            file.path = r + name;
            // Names that are not UTF-8 are kept with the replacement character.
            file.storedPath = QString::fromUtf8(file.path);
            file.name = QString::fromUtf8(name.mid(name.lastIndexOf('/') + 1));
            file.modified = whenText;
            // The link gets an entry only after the loop, copied from a.mp3's entry once the link
            // exists.
            if (name == "link.mp3")
                continue;
            const bool url = name.endsWith("URL") || name.endsWith("url");
            QByteArray content = "media";
            // bare.url has a URL only under [InternetShortcut], and its expected Cargo is "<not
            // found>". The others give the BASEURL under [DEFAULT].
            if (url)
                content = name == "bare.url" ? "[InternetShortcut]\nURL=http://x.test\n"
                                             : "[DEFAULT]\nBASEURL=http://example.test/" + name + "\n";
            if (name == "empty.mp3")
                content.clear();
            write(name, content);
            // Set from the written bytes, so empty.mp3 expects size 0.
            file.size = content.size();
            if (url)
                file.cargo = name == "bare.url" ? QStringLiteral("<not found>")
                                                : QString::fromUtf8("http://example.test/" + name);
            files.push_back(file);
        }
        EXPECT_TRUE(QFile::link(root + "/a.mp3", root + "/link.mp3"));
        // A symbolic link expects the size, attributes and times of a.mp3, but its own path and
        // name.
        ScannedFile link = files[indexOf(files, "a.mp3")];
        link.target = link.path;
        link.path = r + "link.mp3";
        link.storedPath = QString::fromUtf8(link.path);
        link.name = QStringLiteral("link.mp3");
        // Placed right after empty.mp3, which is where link.mp3 falls in byte order.
        files.insert(files.begin() + qsizetype(indexOf(files, "empty.mp3")) + 1, link);

        for (ScannedFile& file : files) {
            if (file.path.endsWith("old.mp3")) {
                // -14182940 seconds is before 1970.
                EXPECT_TRUE(setModified(file.path, -14182940));
                // Times before 1970 are not kept.
                file.modified = QVariant();
            } else if (file.path.endsWith("ro.mp3")) {
                // Drops every write permission, which is what changes the expected attributes to
                // 33.
                QFile::setPermissions(QFile::decodeName(file.path), QFile::ReadOwner | QFile::ReadGroup);
                file.attributes = 33;
            }
        }
        return files;
    }

    // The values a new row gets, in kFileColumns order. kept replaces a column with the value the
    // scan should keep from a row that already existed.
    Row FileRow(qint64 key, qint32 folderKey, const ScannedFile& file, const QVariantMap& kept = {}) {
        const auto keptOr = [&](const char* column, const QVariant& value) {
            return kept.contains(QString::fromLatin1(column)) ? kept.value(QString::fromLatin1(column))
                                                              : value;
        };
        return {cell("key", key),
                cell("FolderKey", folderKey),
                cell("UserKey", 1),
                cell("Size", file.size),
                cell("Attributes", file.attributes),
                cell("ModDateTime", file.modified),
                cell("CreateDateTime", createdOf(file.target.isEmpty() ? file.path : file.target)),
                cell("Changed", keptOr("Changed", 0)),
                cell("New", keptOr("New", 1)),
                cell("Deleted", 0),
                cell("Renamed", keptOr("Renamed", 0)),
                cell("WizardChange", keptOr("WizardChange", 1)),
                cell("TokenMedia", keptOr("TokenMedia", QVariant())),
                cell("Version", keptOr("Version", 1)),
                cell("Sequence", keptOr("Sequence", QVariant())),
                cell("Title", keptOr("Title", file.name)),
                cell("Description", keptOr("Description", QVariant())),
                cell("Path", file.storedPath),
                cell("Cargo", file.cargo),
                cell("Filename", file.name),
                cell("OldName", keptOr("OldName", QVariant()))};
    }

    WizardFixture fx;
};

} // namespace

TEST_F(ScanRows, NewFolderRowsAndStatusLines) {
    const QString folder = fx.Folder("pinned");
    const std::vector<ScannedFile> files = MakeTree(folder);

    FolderPreparation preparation(fx.db(), fx.program().Exclusions());
    QStringList statuses;
    preparation.setStatusObserver([&](const QString& status) { statuses << status; });
    QString path = folder;
    bool isNew = false;
    // PrepareFolder takes the path by reference and reports through isNew whether it made the
    // folder's row.
    const qint32 key = preparation.PrepareFolder(path, isNew);
    ASSERT_GT(key, 0);
    // big.avi raises the only prompt.
    EXPECT_EQ(fx.Titles(), QStringList{"MEDIA TOO LARGE"});

    // A new folder row has Type 0 and New 1, with Deleted and AddToScan left NULL.
    EXPECT_EQ(storedRows(fx.db(), "folders", kFolderColumns),
              (std::vector<Row>{{cell("key", key), cell("UserKey", 1), cell("Type", 0), cell("New", 1),
                                 cell("Deleted", {}), cell("AddToScan", {}), cell("Folder", folder)}}));
    const std::vector<Row> rows = storedRows(fx.db(), "files", kFileColumns);
    ASSERT_EQ(rows.size(), files.size());
    // Keys must run on from the lowest with no gaps, so row i has key first+i and the rows are
    // inserted in walk order.
    const qint64 first = fx.db().scalar("select min([key]) from files").toLongLong();
    QStringList expectedStatuses = {"Inspecting folder(s)... Please wait."};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(rows[i], FileRow(first + qint64(i), key, files[i]));
        // Only the ends of the whole path are trimmed, so "trail.mp3 " is shown without its last
        // space, while " spaced  name .mp3" keeps its inner spaces.
        expectedStatuses << "Indexing: " + files[i].storedPath.toString().trimmed();
    }
    EXPECT_EQ(statuses, expectedStatuses);
}

TEST_F(ScanRows, KnownFolderRowsAreRewrittenInPlace) {
    const QString folder = fx.Folder("known");
    const std::vector<ScannedFile> files = MakeTree(folder);
    const qint32 key = fx.AddFolderRow(folder);
    QVariantMap mine = {{"Title", "Mine"}, {"Description", "D"}, {"Sequence", 3},   {"Version", 4},
                        {"New", 1},        {"Changed", 1},       {"TokenMedia", 1}, {"OldName", "older"}};
    // The user's own values on a.mp3, which the scan must keep.
    const qint32 titled = fx.AddFileRow(key, folder + "/a.mp3", mine);
    const qint32 blank = fx.AddFileRow(key, folder + "/ro.mp3", {{"Title", "  "}, {"Changed", 0}});
    const qint32 gone = fx.AddFileRow(key, folder + "/gone.mp3", {{"Title", "Gone"}, {"Size", 9}});
    // gone.mp3 is not on disk; its row is saved now so it can be checked to come out unchanged.
    const std::vector<Row> goneBefore = {storedRows(fx.db(), "files", kFileColumns).back()};

    QString path = folder;
    // Starts as true to prove that the scan resets it for a folder that already has a row.
    bool isNew = true;
    ASSERT_EQ(FolderPreparation(fx.db(), fx.program().Exclusions()).PrepareFolder(path, isNew), key);
    EXPECT_FALSE(isNew);

    const std::vector<Row> rows = storedRows(fx.db(), "files", kFileColumns);
    // One more row than files, for gone.mp3.
    ASSERT_EQ(rows.size(), files.size() + 1);
    const size_t a = indexOf(files, "a.mp3");
    const size_t ro = indexOf(files, "ro.mp3");
    // The flags of changes that wait for the service stay as they were, the detector's.
    mine["Renamed"] = QVariant();
    mine["WizardChange"] = QVariant();
    EXPECT_EQ(rows[0], FileRow(titled, key, files[a], mine));
    // ro.mp3's title is blank, so the expected title falls back to the file name, while New,
    // Renamed and Version become NULL.
    EXPECT_EQ(
        rows[1],
        FileRow(blank, key, files[ro],
                {{"New", QVariant()}, {"Changed", 0}, {"Renamed", QVariant()}, {"Version", QVariant()}}));
    EXPECT_EQ(std::vector<Row>{rows[2]}, goneBefore);
    size_t at = 3;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i == a || i == ro)
            continue;
        // New rows follow the three existing ones in walk order, skipping a.mp3 and ro.mp3, so the
        // first gets key gone+1.
        EXPECT_EQ(rows[at], FileRow(gone + qint64(at) - 2, key, files[i])) << i;
        ++at;
    }
}

TEST_F(ScanRows, ManyRowsKeepTheWalkOrderAndTheirOwnValues) {
    // Enough files for new rows to be written in several statements, and found rows between them.
    const QString folder = fx.Folder("many");
    QStringList names;
    for (int i = 0; i < 130; ++i) {
        // Zero-padded names, f000 to f129, make byte order match number order. Each file's size is
        // its index, so a row's size shows which file it came from.
        names << QStringLiteral("f%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        WizardFixture::Write(folder + "/" + names.back(), QByteArray(i, 'x'));
    }
    const qint32 key = fx.AddFolderRow(folder);
    // Existing rows at the first, middle and last positions sit between new rows that are written
    // in several statements.
    for (const int i : {0, 64, 129})
        fx.AddFileRow(key, folder + "/" + names[i], {{"Title", "Found"}});

    QString path = folder;
    bool isNew = true;
    ASSERT_EQ(FolderPreparation(fx.db(), fx.program().Exclusions()).PrepareFolder(path, isNew), key);

    QSqlQuery q = fx.db().query(
        "select [key], [Path], [Filename], [Title], [Size], [New], [FolderKey] from files order by [key]");
    QStringList walked;
    while (q.next()) {
        const QString name = q.value(2).toString();
        const bool wasFound = q.value(3).toString() == "Found";
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(q.value(1).toString(), folder + "/" + name);
        EXPECT_EQ(q.value(3).toString(), wasFound ? "Found" : name);
        EXPECT_EQ(q.value(4).toLongLong(), names.indexOf(name));
        // Found rows keep their "Found" title and New 0; new rows take their name as title and New
        // 1.
        EXPECT_EQ(q.value(5).toInt(), wasFound ? 0 : 1);
        EXPECT_EQ(q.value(6).toInt(), key);
        if (!wasFound)
            walked << name;
    }
    QStringList expected = names;
    // Removing from the highest index down keeps the lower indexes valid; removing 0 first would
    // shift 64 to 63.
    for (const int i : {129, 64, 0})
        expected.removeAt(i);
    EXPECT_EQ(walked, expected);
    // 130 rows in all shows that found files were not added a second time.
    EXPECT_EQ(fx.Count("select count(*) from files"), names.size());
}
