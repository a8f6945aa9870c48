#pragma once

#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "index/BRV_ContentIndex.h"
#include "store/DbConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <ostream>

// Texts show as text in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace brv::test {

// Channel folders for content-index tests: the work folders and the shared database of a fresh
// TestEnvironment (user 1 is "alice"), with rows and files made to order, in a local time zone of UTC+10
// without daylight saving.
class IndexFixture {
public:
    IndexFixture();
    ~IndexFixture();
    IndexFixture(const IndexFixture&) = delete;
    IndexFixture& operator=(const IndexFixture&) = delete;

    // The path of a channel folder "media/<name>" of the environment; the folder is created.
    QString FolderPath(const QString& name) const;
    // A Folders row for "media/<name>" with the given columns besides Folder (UserKey 1 unless given).
    qint32 AddFolder(const QString& name, const QVariantMap& columns = {});
    void AddChannel(qint32 folderKey, const QVariantMap& columns = {});
    // A Files row for the file at the relative path in the folder ("a.mp3", "Live/b.mp3"), with Filename and
    // Path besides the given columns (UserKey 1 unless given); the file is written with the content unless
    // it is null.
    qint32 AddFile(qint32 folderKey, const QString& relativePath, const QVariantMap& columns = {},
                   const QByteArray& content = "media");
    qint32 Insert(const QString& table, const QVariantMap& columns);

    QVariant Value(const QString& table, const QString& column, qint32 key);
    FileFlags FlagsOf(qint32 fileKey);
    bool Exists(const QString& table, qint32 key);
    IndexBuildSettings Settings(bool debug = false) const;
    // Settles a delivered document; a refusal fails the test.
    void Commit(const IndexBuild& delivered);
    // The entries left under IconPath.
    QStringList IconPathEntries() const;

    TestEnvironment env;
    cWorkFolder work;
    std::unique_ptr<DbConnection> db;

private:
    QByteArray m_savedZone;
};

// The elements of that name in a document, each as its text: "<NAME .../>" or "<NAME ...>...</NAME>".
QStringList Elements(const QString& xml, const QString& name);
// An element's start tag.
QString StartTag(const QString& element);
// The value of an attribute of an element's start tag; null when it has none.
QString Attribute(const QString& element, const QString& name);
// The base64 content of an element, decoded.
QByteArray Content(const QString& element);
// The FILE element of that NAME in a document; empty when there is none.
QString FileNamed(const QString& xml, const QString& name);
// The NAMEs of the FILE elements of a document (or of one FOLDER element), in order.
QStringList FileNames(const QString& xml);
// A picture of one colour, encoded in the format ("JPG", "PNG").
QByteArray Picture(int width, int height, const char* format);
// A key as the documents write it.
inline QString Key(qint32 key) {
    return QString::number(key);
}

} // namespace brv::test
