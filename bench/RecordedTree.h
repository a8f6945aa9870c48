#pragma once

#include "DetectBenchTree.h"
#include "DetectProcess.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace brv::bench {

// One run's world: a temporary root the bench's folders point into, with a media tree of that many files
// whose rows the database already holds, and settings that lead the detector to the gateway.
struct RecordedTree {
    std::unique_ptr<QTemporaryDir> root;
    QString media;
    std::unique_ptr<DbConnection> db;
};

inline std::optional<RecordedTree> recordedTree(const QString& name, const test::TestGateway& gateway,
                                                int files) {
    RecordedTree tree;
    tree.root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + name +
                                                QStringLiteral("-XXXXXX"));
    PointFoldersInto(tree.root->path());
    tree.media = tree.root->filePath(QStringLiteral("media"));
    QDir().mkpath(tree.media);
    makeTree(tree.media, files);
    QString error;
    tree.db = OpenDatabase(cWorkFolder().PublicPath(), error);
    if (!writeDetectSettings(tree.root->path(), gateway) || !tree.db || !recordTree(*tree.db, tree.media)) {
        std::fprintf(stderr, "setting up %d files failed: %s\n", files, qPrintable(error));
        return std::nullopt;
    }
    return tree;
}

} // namespace brv::bench
