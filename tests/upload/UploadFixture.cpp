/*
 * Builds a test installation whose transmitter talks to a gateway inside this process. The
 * constructor starts that gateway listening, opens the shared database and writes machine settings
 * that point at the gateway. Tests then write media files and add Files and Uploads rows. They run
 * the upload here through runUpload, or read back rows, logged codes and request lines afterwards.
 * Free helpers give repeatable noise, compressible text and a hook on the n-th block request
 * (command 111).
 */
#include "UploadFixture.h"

#include "TransmitSettings.h"
#include "Transmitter.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <stdexcept>

namespace brv::test {

UploadFixture::UploadFixture() {
    // The gateway must listen before install(), since install() writes gateway.url() into the
    // settings; each failure throws, so no test runs against a half-built installation.
    if (!gateway.listen())
        throw std::runtime_error("the test gateway cannot listen");
    QString error;
    db = OpenDatabase(cWorkFolder().PublicPath(), error);
    if (!db)
        throw std::runtime_error(error.toStdString());
    install();
}

UploadFixture::~UploadFixture() = default;

// Settings are written as registry-export text: Enable as an eight-digit decimal dword, Cutoff as
// eight hex digits (cutoff 4096 gives dword:00001000), Debug as the string 1 or 0.
void UploadFixture::install(const UploadCompression& compression, bool debug) {
    env.writeMachineSettings(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\n"
                       "\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n"
                       "\"URL\"=\"%1\"\n"
                       "\"UploadURL\"=\"%2\"\n"
                       "\"Debug\"=\"%3\"\n"
                       "\"InstallPassword\"=\"install-secret\"\n\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter\\Compression]\n"
                       "\"Enable\"=dword:%4\n"
                       "\"Cutoff\"=dword:%5\n"
                       "\"Exclusions\"=\"%6\"\n")
            .arg(gateway.url(), gateway.url(QStringLiteral("/brv/upload.asp")))
            .arg(debug ? 1 : 0)
            .arg(compression.enable ? 1 : 0, 8, 10, QLatin1Char('0'))
            .arg(compression.cutoff, 8, 16, QLatin1Char('0'))
            .arg(compression.exclusions)
            .toUtf8());
}

QString UploadFixture::writeMedia(const QString& name, const QByteArray& content) {
    const QString path = env.path(QStringLiteral("media/") + name);
    TestEnvironment::writeFile(path, content);
    return path;
}

UploadFixture::Upload UploadFixture::addUploadAgain(const Upload& earlier, std::optional<int> resolution) {
    // Reuses the earlier fileKey, mediaKey and requestKey unchanged and always gives type 1, so
    // only uploadKey differs from the earlier upload.
    return addUploadRow(earlier, 1, resolution);
}

UploadFixture::Upload UploadFixture::addUpload(const QString& path, int type, std::optional<int> resolution,
                                               int mediaKey, int requestKey) {
    Upload upload;
    upload.mediaKey = mediaKey;
    upload.requestKey = requestKey;
    // EXPECT rather than ASSERT lets the function still return a value; the max([key]) read below
    // takes the newest Files row as the one just inserted.
    EXPECT_TRUE(db->exec(QStringLiteral("insert into files ([FolderKey], [UserKey], [Filename], [Path]) "
                                        "values (1, 1, ?, ?)"),
                         {QFileInfo(path).fileName(), path}));
    upload.fileKey = db->scalar(QStringLiteral("select max([key]) from files")).toInt();
    return addUploadRow(upload, type, resolution);
}

UploadFixture::Upload UploadFixture::addUploadRow(Upload upload, int type, std::optional<int> resolution) {
    // Every status column starts at 0, and an absent resolution is stored as a null value.
    EXPECT_TRUE(db->exec(QStringLiteral("insert into uploads ([FileKey], [RemoteKey], [RequestKey], [Type], "
                                        "[Resolution], [Complete], [InProgress], [Error], [ErrorCode], "
                                        "[ElapsedTime]) values (?, ?, ?, ?, ?, 0, 0, 0, 0, 0)"),
                         {upload.fileKey, upload.mediaKey, upload.requestKey, type,
                          resolution ? QVariant(*resolution) : QVariant()}));
    upload.uploadKey = db->scalar(QStringLiteral("select max([key]) from uploads")).toInt();
    return upload;
}

QVariantMap UploadFixture::row(qint32 uploadKey) {
    QSqlQuery query = db->query(QStringLiteral("select * from uploads where [key]=?"), {uploadKey});
    QVariantMap values;
    // With no matching row the map stays empty, so a lookup such as row["complete"].toInt() yields
    // 0.
    if (!query.next())
        return values;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        values.insert(record.fieldName(i).toLower(), query.value(i));
    return values;
}

void UploadFixture::runUpload(qint32 uploadKey, const std::function<void(Transmitter&)>& prepare) {
    QString error;
    const auto context = ProgramContext::Start(ProgramContext::DebugReading::Boolean, error);
    ASSERT_TRUE(context) << error.toStdString();
    Transmitter transmitter(*context, TransmitSettings::Load());
    // prepare runs after the row wait is set and before RunUpload, so it can override that wait or
    // swap the pace's clock first.
    transmitter.setRowWait(std::chrono::milliseconds(2000), std::chrono::milliseconds(50));
    if (prepare)
        prepare(transmitter);
    transmitter.RunUpload(uploadKey);
}

QStringList UploadFixture::markLines() {
    // Drops "&tmrnow=" with its digits and "&xml=" up to the next & or space, so lines from
    // different runs compare equal.
    static const QRegularExpression stamp(QStringLiteral("&tmrnow=[0-9]+|&xml=[^& ]*"));
    QStringList lines;
    for (const RecordedRequest& request : gateway.requests()) {
        const int command = request.command();
        // Openings (100), blocks (111) and command 101 are skipped.
        if (command == 100 || command == 101 || command == 111)
            continue;
        lines << QString::fromUtf8(request.target).remove(stamp);
    }
    return lines;
}

QList<qint32> UploadFixture::loggedCodes() {
    QList<qint32> codes;
    QSqlQuery query = db->query(QStringLiteral("select [code] from errorlog order by [key]"));
    while (query.next())
        codes << query.value(0).toInt();
    return codes;
}

void onBlock(TestGateway& gateway, int count, std::function<void()> action) {
    // The counter lives on the heap and is shared by the copied lambda, so it outlives this call;
    // the connection stays for the gateway's lifetime. The action fires only when the count is
    // matched exactly, and never again.
    auto seen = std::make_shared<int>(0);
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway,
                     [seen, count, action](const RecordedRequest& request) {
                         if (request.command() == 111 && ++*seen == count)
                             action();
                     });
}

QByteArray noiseBytes(qint64 size, quint32 seed) {
    // A fixed seed gives the same bytes every run; each byte is the low eight bits of one 32-bit
    // draw.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

QByteArray textBytes(qint64 size) {
    const QByteArray line = "The quick brown fox jumps over the lazy dog, again and again.\n";
    QByteArray bytes;
    bytes.reserve(size);
    // Whole lines are appended until the size is reached, then cut back to the exact size; a size
    // of 0 gives an empty array.
    while (bytes.size() < size)
        bytes += line;
    bytes.truncate(size);
    return bytes;
}

} // namespace brv::test
