/*
 * Takes in upload traffic for the test gateway. answer sends command 111 to receiveBlock and the
 * upload-status page to uploadStatus, records the type of each next-upload page request, and
 * returns nothing for all else. receiveBlock reads the FILE attributes from the decoded "xml"
 * descriptor, unzips compressed bodies, and writes the bytes into the file for the Files key at
 * the block's offset. It also updates, per media key, the in-order block count and the set of
 * files that arrived whole. uploadStatus reads these when resume-from-received is on, and a status
 * set by script takes precedence over both.
 */
#include "UploadReceiver.h"

#include "TestGateway.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <zip.h>

namespace brv::test {

namespace {

// "+" becomes a space before percent-decoding, as in form encoding; a missing key gives an empty
// string.
QString decodedQueryValue(const RecordedRequest& request, const QByteArray& key) {
    QByteArray value = request.queryValue(key).value_or(QByteArray());
    value.replace('+', ' ');
    return QUrl::fromPercentEncoding(value);
}

// Attributes of the first FILE element found at the top level or inside BRVXML; other elements are
// skipped whole, and the map is empty when no FILE appears or the XML is bad.
QMap<QString, QString> fileAttributes(const QString& descriptor) {
    QMap<QString, QString> attributes;
    QXmlStreamReader xml(descriptor);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("FILE")) {
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        }
        if (xml.name() != QLatin1String("BRVXML"))
            xml.skipCurrentElement();
    }
    return attributes;
}

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only.
struct ArchiveDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The one entry of a ZIP archive in memory, with the names of all its entries.
std::optional<QByteArray> unzipOnly(const QByteArray& archiveBytes, QStringList& names) {
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source does not take archiveBytes, so those bytes must outlive the archive; once
    // zip_open_from_source succeeds the archive owns the source, otherwise it is freed below.
    zip_source_t* source =
        zip_source_buffer_create(archiveBytes.constData(), zip_uint64_t(archiveBytes.size()), 0, &error);
    std::unique_ptr<zip_t, ArchiveDeleter> archive(source ? zip_open_from_source(source, ZIP_RDONLY, &error)
                                                          : nullptr);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    // Names are collected before the count check, so a rejected archive still reports its entries
    // to the test.
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names << QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(i), 0));
    zip_stat_t stat;
    // Zero entries, or more than one, give no content.
    if (count != 1 || zip_stat_index(archive.get(), 0, 0, &stat) != 0)
        return std::nullopt;
    zip_file_t* entry = zip_fopen_index(archive.get(), 0, 0);
    if (!entry)
        return std::nullopt;
    QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(entry, content.data(), stat.size);
    zip_fclose(entry);
    // A short read is treated as a failure rather than returning partial bytes.
    if (got != zip_int64_t(stat.size))
        return std::nullopt;
    return content;
}

} // namespace

UploadReceiver::UploadReceiver() = default;
UploadReceiver::~UploadReceiver() = default;

// The own temporary folder is made on first use and kept for the receiver's life, so every path
// from filePath lies in the same folder; the member is mutable for this reason.
QString UploadReceiver::folder() const {
    if (!m_folder.isEmpty())
        return m_folder;
    if (!m_ownFolder)
        m_ownFolder = std::make_unique<QTemporaryDir>();
    return m_ownFolder->path();
}

QString UploadReceiver::filePath(int fileKey) const {
    // For example, key 7 gives "<folder>/upload-7.bin".
    return folder() + QStringLiteral("/upload-%1.bin").arg(fileKey);
}

QByteArray UploadReceiver::fileContent(int fileKey) const {
    QFile file(filePath(fileKey));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool UploadReceiver::applyScript(const QString& line, QString* error) {
    // For example, "status 5 0|0|1|3" sets key 5 to "0|0|1|3", while "status 5" sets an empty
    // value; a non-numeric key falls through to the error.
    const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    if (words.value(0) == QLatin1String("status") && words.size() >= 2) {
        const int key = words[1].toInt(&ok);
        if (ok) {
            setResumeStatus(key, words.mid(2).join(QLatin1Char(' ')));
            return true;
        }
    }
    if (words.value(0) == QLatin1String("resume") && words.size() == 2) {
        // Any word other than "on" turns it off.
        setResumeFromReceived(words[1] == QLatin1String("on"));
        return true;
    }
    if (error)
        *error = QStringLiteral("upload wants: status MEDIAKEY [VALUE] | resume on|off");
    return false;
}

std::optional<QByteArray> UploadReceiver::answer(const RecordedRequest& request) {
    // Command 111 is always answered; command 0 is answered only for the status page; every other
    // command is left to the caller.
    if (request.command() == 111)
        return receiveBlock(request);
    if (request.command() != 0)
        return std::nullopt;
    if (request.path().endsWith("/txgetuploadstatus.asp"))
        return uploadStatus(request);
    // Recorded, but still left for the caller to answer.
    if (request.path().endsWith("/txgetnextupload.asp"))
        m_nextTypes << request.queryValue("type").value_or(QByteArray()).toInt();
    return std::nullopt;
}

QByteArray UploadReceiver::receiveBlock(const RecordedRequest& request) {
    ReceivedBlock block;
    block.descriptor = decodedQueryValue(request, "xml");
    block.attributes = fileAttributes(block.descriptor);
    block.bodySize = request.body.size();
    const int fileKey = request.queryValue("fk").value_or(QByteArray()).toInt();
    const int mediaKey = request.queryValue("wk").value_or(QByteArray()).toInt();
    // A missing or non-numeric attribute reads as 0.
    const qint64 number = block.number(QStringLiteral("BLOCK"));
    const qint64 size = block.number(QStringLiteral("BLOCKSIZE"));
    const qint64 total = block.number(QStringLiteral("FILESIZE"));
    const bool last = block.attributes.value(QStringLiteral("LASTBLOCK")) == QLatin1String("YES");

    std::optional<QByteArray> content = request.body;
    if (block.attributes.value(QStringLiteral("COMPRESSED")) == QLatin1String("YES"))
        content = unzipOnly(request.body, block.entries);
    QFile file(filePath(fileKey));
    // A non-last block goes at (number - 1) * size, so block 3 of 1000 bytes lands at 2000; the
    // last block ends at the file size, so a 500-byte last block of a 2500-byte file lands at
    // 2000.
    const qint64 offset = last ? total - size : (number - 1) * size;
    // The folder is made and the file opened only when the earlier checks passed, thanks to
    // short-circuit evaluation.
    block.rejected = block.attributes.isEmpty() || !content || content->size() != size || offset < 0 ||
                     !QDir().mkpath(folder()) || !file.open(QIODevice::ReadWrite);
    if (!block.rejected) {
        // Block 1 (or a missing number) empties the file, so a restarted upload begins fresh.
        if (number <= 1)
            file.resize(0);
        file.seek(offset);
        file.write(*content);
        // Trims bytes left over from an earlier, longer attempt.
        if (last)
            file.resize(total);
        // The count advances only for the next block in order or a restart; with 2 received, block
        // 4 leaves it at 2, so the status page asks for block 3.
        if (number == m_received.value(mediaKey) + 1 || number <= 1)
            m_received.insert(mediaKey, number);
        if (number <= 1)
            m_whole.remove(mediaKey);
        // The file counts as whole only when the last block is also the next one in order.
        if (last && m_received.value(mediaKey) == number)
            m_whole.insert(mediaKey);
    }
    // Rejected blocks are recorded too, so tests can inspect why they failed.
    m_blocks[fileKey].append(block);
    if (block.rejected)
        return replyDocument({}, {{QStringLiteral("ERROR"), QStringLiteral("Bad block")}});
    return replyDocument({{QStringLiteral("OK"), QStringLiteral("1")}});
}

QByteArray UploadReceiver::uploadStatus(const RecordedRequest& request) const {
    const int mediaKey = request.queryValue("k").value_or(QByteArray()).toInt();
    // With no scripted value: "0|0|0|" when whole, else the next block, e.g. "0|0|1|5" after 4 in
    // order or "0|0|1|1" when nothing came; with resume off, an empty document.
    if (m_status.contains(mediaKey))
        return replyDocument({{QStringLiteral("STATUS"), m_status.value(mediaKey)}});
    if (m_resumeFromReceived && m_whole.contains(mediaKey))
        return replyDocument({{QStringLiteral("STATUS"), QStringLiteral("0|0|0|")}});
    if (m_resumeFromReceived)
        return replyDocument(
            {{QStringLiteral("STATUS"), QStringLiteral("0|0|1|%1").arg(m_received.value(mediaKey) + 1)}});
    return replyDocument({});
}

} // namespace brv::test
