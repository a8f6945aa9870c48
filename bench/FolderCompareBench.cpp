// The full comparison of a netcast folder in which nothing changed, beside a bare walk of the same tree that
// only reads its folders (getdents64) and the facts of every entry (statx): goal within 1.2 times the walk.
// And the heap that the baseline and the folder watches take for each watched file in this process (125 bytes
// before a folder's names went into one block); what the real program holds, allocator and database cache
// included, is detect_memory_bench's figure.
//
// Then, in trees of 10,000 to 300,000 recorded files, the check of the one folder that changed and the
// recording of what it found: a file deleted beside a file changed, the median of some rounds each. A
// deletion should cost what a change costs, whatever the size of the folder.
#include "ChangeRecorder.h"
#include "DetectBenchTree.h"
#include "DirectoryWatcher.h"
#include "cFolder.h"
#include "cNewItems.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"
#include "store/FileIdentities.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads every folder with getdents64 and every entry's facts with statx, and nothing more.
long bareWalk(int dirFd) {
    alignas(8) char buffer[64 * 1024];
    long files = 0;
    for (;;) {
        const long n = ::getdents64(dirFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + pos);
            pos += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            struct statx sx {};
            if (::statx(dirFd, entry->d_name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
                0)
                continue;
            if (S_ISDIR(sx.stx_mode)) {
                const int sub = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (sub >= 0) {
                    files += bareWalk(sub);
                    ::close(sub);
                }
            } else {
                ++files;
            }
        }
    }
    return files;
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each file's identity beside its row, as the detector keeps them.
bool recordIdentities(brv::DbConnection& db) {
    brv::DbConnection::Transaction transaction(db);
    brv::FileIdentities identities(db);
    QSqlQuery rows = db.query(QStringLiteral("select [key], [path] from files"));
    bool ok = rows.isActive();
    while (ok && rows.next()) {
        brv::ListedFile file;
        ok = brv::FileLister::stat(rows.value(1).toString(), file) &&
             identities.Keep(rows.value(0).toLongLong(), {file.device, file.inode, file.createdNanoseconds});
    }
    rows.finish();
    return ok && identities.Flush() && transaction.commit();
}

// A deletion's and a change's check and recording in a recorded tree of so many files.
void deletionBeside(int files) {
    QTemporaryDir dir;
    const QString media = dir.path() + QStringLiteral("/media");
    brv::bench::makeTree(media, files);
    QString error;
    std::unique_ptr<brv::DbConnection> db = brv::OpenDatabase(dir.path(), error);
    if (!db || !brv::bench::recordTree(*db, media) || !recordIdentities(*db)) {
        std::printf("%6d files: no database: %s\n", files, qPrintable(error));
        return;
    }
    brv::cExclusionMgr exclusions;
    exclusions.Load(*db);
    brv::cNewItems newItems;
    qint32 alerts = 0;
    brv::ChangeRecorder recorder(*db, dir.path() + QStringLiteral("/sem"), exclusions, newItems, alerts, {});
    brv::cFolder folder(media, 1);
    folder.Fill();
    constexpr int kRounds = 41;
    std::vector<double> checks[2];
    std::vector<double> recordings[2];
    for (int round = 0; round < kRounds; ++round) {
        // One file of a folder of 100 spread over the tree, each round another.
        const QString path = brv::bench::treeFile(media, (round * 7919) % files);
        const QString relative = path.mid(media.size() + 1);
        brv::ChangedFolders changed;
        changed.folders.insert(relative.left(relative.lastIndexOf(QLatin1Char('/')) + 1));
        for (const bool deletion : {true, false}) {
            if (deletion) {
                QFile::remove(path);
            } else {
                const QString other = brv::bench::treeFile(media, (round * 7919 + 1) % files);
                QFile f(other);
                if (f.open(QIODevice::Append))
                    f.write("grown");
            }
            QElapsedTimer timer;
            timer.start();
            folder.Check(changed);
            checks[deletion].push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            recorder.RecordChanges(folder.Changes());
            recordings[deletion].push_back(double(timer.nsecsElapsed()) / 1e6);
            folder.Changes().clear();
        }
    }
    std::printf("%6d files: a deletion's check %.3f ms and recording %.3f ms | a change's check %.3f ms and "
                "recording %.3f ms (medians of %d)\n",
                files, median(checks[1]), median(recordings[1]), median(checks[0]), median(recordings[0]),
                kRounds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const int files : {10000, 100000}) {
        QTemporaryDir dir;
        brv::bench::makeTree(dir.path(), files);

        const size_t before = heapInUse();
        auto folder = std::make_unique<brv::cFolder>(dir.path(), 1);
        folder->Fill();
        auto watcher = std::make_unique<brv::DirectoryWatcher>();
        watcher->addTree(dir.path(), 27);
        const double perFile = double(heapInUse() - before) / files;

        // Rounds of the two alternate, so a busy moment of the machine weighs on both alike.
        double walk = 1e300;
        double compare = 1e300;
        for (int round = 0; round < 7; ++round) {
            walk = std::min(walk, brv::bench::bestOf(1, [&] {
                                const int fd =
                                    ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
                                bareWalk(fd);
                                ::close(fd);
                            }));
            compare = std::min(compare, brv::bench::bestOf(1, [&] {
                                   folder->Check();
                                   folder->Changes().clear();
                               }));
        }
        std::printf("%6d files: full comparison %7.1f ms | bare getdents64+statx walk %7.1f ms | ratio %.2f "
                    "(goal at most 1.20)\n",
                    files, compare, walk, compare / walk);
        std::printf(
            "%6d files: heap of the baseline and the watches %5.0f bytes per watched file (125 before)\n",
            files, perFile);
    }
    for (const int files : {10000, 100000, 300000})
        deletionBeside(files);
    return 0;
}
