#pragma once

#include <QString>

namespace brv {

class DbConnection;
class WizardProgram;

// Typographic characters that word processors put into typed text, replaced by their plain forms: curly
// quotation marks, dashes, the ellipsis, the bullet, the trade mark sign and the like.
QString CleanTypography(const QString& text);

// Writes a Files row's title and description: a Null column takes the given text as it is; a stored one is
// replaced only when the trimmed texts differ (a description is then stored trimmed).
void SaveTitleAndDescription(DbConnection& db, const QString& title, const QString& description, qint32 key);

// Keeps the file's name out for good (an Exclusions row, unless one of that name exists in any case) and
// tells the detector, which then reports the file as deleted.
void ExcludeFileByKey(WizardProgram& program, qint32 fileKey);

// The Files row's path, or file name; "" when there is no row.
QString FilePathByKey(DbConnection& db, qint32 fileKey);
QString FileNameByKey(DbConnection& db, qint32 fileKey);

} // namespace brv
