// The full comparison of a netcast folder in which nothing changed, beside a bare walk of the same tree that
// only reads its folders (getdents64) and the facts of every entry (statx): goal within 1.2 times the walk.
// And the heap that the baseline and the folder watches take for each watched file in this process (125 bytes
// before a folder's names went into one block); what the real program holds, allocator and database cache
// included, is detect_memory_bench's figure.
#include "DetectBenchTree.h"
#include "DirectoryWatcher.h"
#include "cFolder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return 0;
}
