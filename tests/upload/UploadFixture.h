#pragma once

#include "TestEnvironment.h"
#include "TestGateway.h"
#include "store/DbConnection.h"
#include "store/ProgramContext.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brv {
class Transmitter;
}

namespace brv::test {

// The Compression settings of an installation.
struct UploadCompression {
    bool enable = false;
    int cutoff = 0;
    QString exclusions;
};

// An installation whose gateway and upload pages are a test gateway of this process, with a shared database
// that holds Files and Uploads rows made by the test.
class UploadFixture {
public:
    struct Upload {
        qint32 fileKey = 0;
        qint32 uploadKey = 0;
        qint32 mediaKey = 0;
        qint32 requestKey = 0;
    };
    UploadFixture();
    ~UploadFixture();

    void install(const UploadCompression& compression = UploadCompression(), bool debug = false);
    // A Files row for the path and an Uploads row for it, keys chosen by the database.
    Upload addUpload(const QString& path, int type = 1, std::optional<int> resolution = std::nullopt,
                     int mediaKey = 4711, int requestKey = 900);
    // The service asks for the earlier upload's file again: a new Uploads row for the same Files row and
    // media.
    Upload addUploadAgain(const Upload& earlier, std::optional<int> resolution = 1);
    QString writeMedia(const QString& name, const QByteArray& content);
    // The Uploads row's columns by name (lower-cased).
    QVariantMap row(qint32 uploadKey);
    // Runs the transmitter's upload in this process, the transmitter first handed to prepare when given.
    void runUpload(qint32 uploadKey, const std::function<void(Transmitter&)>& prepare = {});
    // The request lines of the requests sent after the session opened, without their "tmrnow" stamp and
    // "xml" descriptor, so they compare as text.
    QStringList markLines();
    // Every log row's code.
    QList<qint32> loggedCodes();

    TestEnvironment env;
    TestGateway gateway;
    std::unique_ptr<DbConnection> db;

private:
    Upload addUploadRow(Upload upload, int type, std::optional<int> resolution);
};

// Runs the action once, when the gateway has taken in that many upload blocks, before it answers the last.
void onBlock(TestGateway& gateway, int count, std::function<void()> action);

// Bytes that do not compress: a fixed pseudo-random sequence.
QByteArray noiseBytes(qint64 size, quint32 seed = 7);
// Bytes that compress well.
QByteArray textBytes(qint64 size);

} // namespace brv::test
