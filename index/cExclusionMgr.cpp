/*
 * Decides whether a file is kept out of netcasting, first by fixed tests on its name (and, for
 * IsExcluded, its existence) and then by the rules in Exclusions, tried in list order so that the
 * first matching rule alone sets AlertLast. IsExcluded lets each rule read the disk, while
 * IsExcludedListed hands each rule a name and size already known. Load fills the list from the
 * table and Add appends custom rules; both store names trimmed and upper-cased, as the rules
 * compare them.
 */
#include "cExclusionMgr.h"

#include "Standard_Functions.h"
#include "store/DbConnection.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>
#include <array>

namespace brv {

void cExclusionMgr::Add(const QString& fileName) {
    for (const cExclusion& rule : Exclusions) {
        // The comparison ignores case, so adding "readme.txt" when a rule "README.TXT" exists adds
        // nothing.
        if (rule.Name.compare(fileName, Qt::CaseInsensitive) == 0)
            return;
    }
    cExclusion rule;
    // A rule added here has no table row behind it, so it gets Key -1 and keeps the default nType,
    // a name rule.
    rule.Key = -1;
    rule.Name = fileName.trimmed().toUpper();
    rule.Custom = true;
    Exclusions.append(rule);
}

bool cExclusionMgr::IsExcluded(const QString& path) {
    // Reset first, so a file kept out by a fixed test rather than by a rule never reports an alert
    // left over from an earlier call.
    AlertLast = false;
    if (!FileExists(path))
        return true;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return true;
    if (ExclusionFileName(path).trimmed().startsWith(QLatin1Char('~')))
        return true;
    for (const cExclusion& rule : Exclusions) {
        if (rule.IsExcluded(path)) {
            AlertLast = rule.Alert;
            return true;
        }
    }
    return false;
}

bool cExclusionMgr::IsExcludedListed(const QString& path, qint64 size) {
    AlertLast = false;
    // lastIndexOf gives -1 when the path has no "/", and -1 + 1 = 0 slices from the start, so the
    // whole path is taken as the name.
    if (QStringView(path).sliced(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.')))
        return true;
    // The rules compare names without regard to case, so upper-casing a name of ASCII characters alone
    // changes nothing they see: such a name, the usual one, is judged as it stands.
    QString upper;
    QStringView fileName = ExclusionNamePart(path);
    if (!IsAscii(fileName)) {
        upper = ExclusionFileName(path);
        fileName = upper;
    }
    if (fileName.trimmed().startsWith(QLatin1Char('~')))
        return true;
    for (const cExclusion& rule : Exclusions) {
        if (rule.IsExcludedKnown(fileName, size)) {
            AlertLast = rule.Alert;
            return true;
        }
    }
    return false;
}

bool cExclusionMgr::Load(DbConnection& conn) {
    Exclusions.clear();
    // Rows come in key order, so when two rules match, the one with the lower key decides and sets
    // AlertLast.
    QSqlQuery rows = conn.query(QStringLiteral("select * from exclusions order by [key]"));
    if (!rows.isActive())
        return false;
    // Column names match without regard to case.
    const QSqlRecord record = rows.record();
    const std::array<int, 6> at = {
        record.indexOf(QStringLiteral("key")),       record.indexOf(QStringLiteral("name")),
        record.indexOf(QStringLiteral("alert")),     record.indexOf(QStringLiteral("type")),
        record.indexOf(QStringLiteral("folderkey")), record.indexOf(QStringLiteral("custom"))};
    // A missing column fails the load before any row is read, which leaves the list empty since it
    // was cleared above.
    if (std::find(at.begin(), at.end(), -1) != at.end())
        return false;
    while (rows.next()) {
        // The load stops at this row: rules already appended stay, and later rows are not read.
        if (rows.isNull(at[1]))
            return false;
        cExclusion rule;
        rule.Key = rows.value(at[0]).toInt();
        rule.Name = rows.value(at[1]).toString().trimmed().toUpper();
        rule.Alert = rows.value(at[2]).toInt() != 0;
        rule.nType = rows.value(at[3]).toInt();
        rule.FolderKey = rows.value(at[4]).toInt();
        rule.Custom = rows.value(at[5]).toInt() != 0;
        Exclusions.append(rule);
    }
    return true;
}

} // namespace brv
