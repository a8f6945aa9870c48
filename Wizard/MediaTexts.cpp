/*
 * Turns typed text into plain characters and reads and writes Files and Exclusions rows through
 * the given DbConnection. CleanTypography works on text alone; SaveTitleAndDescription reads a row
 * before it updates it; ExcludeFileByKey takes the name from FileNameByKey, keeps the exclusion
 * inside one transaction and tells the detector only after that block has ended.
 */
#include "MediaTexts.h"

#include "Semaphore.h"
#include "WizardProgram.h"
#include "store/DbConnection.h"

#include <QSqlQuery>
#include <algorithm>
#include <iterator>
#include <utility>

namespace brv {

QString CleanTypography(const QString& text) {
    // Looked up by a linear scan for each character; the result can be longer than the input,
    // since "…" becomes three characters and "™" four, so the reserve is only a starting size.
    static const std::pair<char16_t, const char*> kPlain[] = {
        {u'\u201C', "\""},   {u'\u201D', "\""},  {u'\u2019', "'"}, {u'\u2018', "'"}, {u'\u2026', "..."},
        {u'\u02C6', "^"},    {u'\u2022', " o "}, {u'\u2013', "-"}, {u'\u2014', "-"}, {u'\u02DC', "~"},
        {u'\u2122', "(tm)"}, {u'\u203A', ">"},   {u'\u2039', "<"},
    };
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const auto* found = std::find_if(std::begin(kPlain), std::end(kPlain),
                                         [c](const auto& entry) { return entry.first == c.unicode(); });
        if (found == std::end(kPlain))
            result += c;
        else
            result += QLatin1String(found->second);
    }
    return result;
}

void SaveTitleAndDescription(DbConnection& db, const QString& title, const QString& description, qint32 key) {
    QSqlQuery row = db.query(QStringLiteral("select [title], [description] from files where [key]=?"), {key});
    // When no row has the key, nothing is written.
    if (!row.next())
        return;
    QVariant newTitle = row.value(0);
    // The title is stored as given, untrimmed; a stored "Song " against a given "Song" trims
    // equal, so the stored text stays.
    if (row.isNull(0) || row.value(0).toString().trimmed() != title.trimmed())
        newTitle = title;
    QVariant newDescription = row.value(1);
    // A Null description takes the text as given, but a differing one is stored trimmed.
    if (row.isNull(1))
        newDescription = description;
    else if (row.value(1).toString().trimmed() != description.trimmed())
        newDescription = description.trimmed();
    db.exec(QStringLiteral("update files set [title]=?, [description]=? where [key]=?"),
            {newTitle, newDescription, key});
}

void ExcludeFileByKey(WizardProgram& program, qint32 fileKey) {
    DbConnection& db = program.db();
    const QString name = FileNameByKey(db, fileKey).trimmed().toUpper();
    {
        DbConnection::Transaction transaction(db);
        // Names compare upper-cased in full Unicode, which SQL's upper() does not do.
        bool known = false;
        QSqlQuery rows = db.query(QStringLiteral("select [name] from exclusions"));
        // The scan stops at the first name that matches.
        while (!known && rows.next())
            known = rows.value(0).toString().trimmed().toUpper() == name;
        if (!known)
            db.exec(QStringLiteral("insert into exclusions ([name], [custom]) values (?, 1)"), {name});
        transaction.commit();
    }
    // This comes after the transaction block has closed, so the detector is told only once the
    // exclusion has been committed or dropped.
    program.TellDetector(kSemRefreshExclusions, fileKey, false);
}

QString FilePathByKey(DbConnection& db, qint32 fileKey) {
    return db.scalar(QStringLiteral("select [path] from files where [key]=?"), {fileKey}).toString();
}

QString FileNameByKey(DbConnection& db, qint32 fileKey) {
    return db.scalar(QStringLiteral("select [filename] from files where [key]=?"), {fileKey}).toString();
}

} // namespace brv
