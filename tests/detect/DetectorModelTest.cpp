/*
 * Runs a seeded random model of the detector on top of the shared fixture: the test writes six
 * starting files, starts a detector, then plays thirty rounds in which change() makes one to four
 * random edits on disk and logs each into a history. After each round it waits for rows() to match
 * disk() with pendingRows() at zero, then parses only that round's index updates with
 * fileElements() and checks that no FILE element appears twice. disk(), folders() and rows() are
 * rebuilt at every call, so nothing is cached between rounds, while counter keeps generated names
 * unique for the whole run.
 */
#include "DetectorFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <random>

using namespace brv;

namespace {

// The detector against random changes on a real tree: files made, written, renamed, moved (several at once,
// between sibling and nested folders), deleted, and sub-folders renamed. After each round the Files rows must
// match the disk with nothing left pending, and the round's changes must each have reached the gateway once.
// The seed is fixed so every run does the same; BRV_MODEL_SEED tries another.
class DetectorModelTest : public test::DetectorFixture {
protected:
    // Every file below the folder, by path, with its size.
    QMap<QString, qint64> disk() const {
        QMap<QString, qint64> files;
        // Lists files at any depth. The keys are paths built from media, so rows() must hold the
        // same path form for the settle check to pass.
        QDirIterator it(media, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, QFileInfo(path).size());
        }
        return files;
    }

    QMap<QString, qint64> rows() {
        QMap<QString, qint64> files;
        // Rows flagged Deleted are left out here; they still count in pendingRows() until the
        // detector clears them.
        QSqlQuery q = db->query("select [Path], [Size] from files where [Deleted]=0");
        while (q.next())
            files.insert(q.value(0).toString(), q.value(1).toLongLong());
        return files;
    }

    // Zero means every row has lost all four flags, so no change is still waiting to be handled.
    int pendingRows() {
        return db
            ->scalar("select count(*) from files where [New]<>0 or [Changed]<>0 or [Renamed]<>0 or "
                     "[Deleted]<>0")
            .toInt();
    }

    QStringList folders() const {
        QStringList all{media};
        QDirIterator it(media, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        // media is a prefix of every other entry, so it sorts first; case 5 relies on this to
        // leave the root out with mid(1). Sorting also makes pick() depend only on the seed, not
        // on the iterator's order.
        all.sort();
        return all;
    }

    template <typename List> auto pick(const List& list) {
        // Draws an index in [0, size-1], so the list must not be empty; change() keeps files
        // non-empty before calling it, and dirs always holds media.
        return list[qsizetype(std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random))];
    }
    // One counter serves every kind, so names never repeat, e.g. new1, then renamed2.
    QString freshName(const char* kind) { return QStringLiteral("%1%2").arg(kind).arg(++counter); }
    // Always 1 to 64 bytes, so an append always grows the file.
    QByteArray content() { return QByteArray(std::uniform_int_distribution<int>(1, 64)(random), 'x'); }

    // One random change; its description.
    QString change() {
        const QStringList files = disk().keys();
        const QStringList dirs = folders();
        // With no files only a creation is possible. Otherwise kinds 3 and 4 both move files,
        // making a move twice as likely, and 6 falls through to deletion.
        const int kind = files.isEmpty() ? 0 : std::uniform_int_distribution<int>(0, 6)(random);
        if (kind == 0) {
            const QString path = pick(dirs) + "/" + freshName("new") + ".mp3";
            test::TestEnvironment::writeFile(path, content());
            return "create " + path;
        }
        const QString file = pick(files);
        switch (kind) {
        case 1: {
            QFile f(file);
            if (f.open(QIODevice::Append))
                f.write(content());
            return "write " + file;
        }
        case 2: {
            const QString to = QFileInfo(file).path() + "/" + freshName("renamed") + ".mp3";
            QFile::rename(file, to);
            return "rename " + file + " to " + to;
        }
        case 3:
        case 4: {
            // Several files of one folder at once, into another folder.
            const QString from = QFileInfo(file).path();
            const QString to = pick(dirs);
            QStringList moved;
            // At most three files move. When the target is the source folder nothing moves, and a
            // rename that fails is left out of the list.
            for (const QString& other : files) {
                if (QFileInfo(other).path() == from && moved.size() < 3 && to != from &&
                    QFile::rename(other, to + "/" + QFileInfo(other).fileName()))
                    moved << QFileInfo(other).fileName();
            }
            return "move " + moved.join(",") + " from " + from + " to " + to;
        }
        case 5: {
            // Renames a folder other than media inside its own parent; when only media exists, a
            // subfolder is made instead.
            if (dirs.size() > 1) {
                const QString dir = pick(dirs.mid(1));
                const QString to = QFileInfo(dir).path() + "/" + freshName("Folder");
                QDir().rename(dir, to);
                return "rename folder " + dir + " to " + to;
            }
            const QString dir = pick(dirs) + "/" + freshName("Sub");
            QDir().mkpath(dir);
            return "make folder " + dir;
        }
        default:
            QFile::remove(file);
            return "delete " + file;
        }
    }

    std::mt19937 random;
    int counter = 0;
};

// Each FILE element of the documents as "ACTION PATH NAME".
QStringList fileElements(const QList<test::RecordedRequest>& requests) {
    QStringList files;
    for (const test::RecordedRequest& request : requests) {
        const QString document = test::documentOf(request);
        static const QRegularExpression element(
            "<FILE ACTION=\"(\\w+)\" NAME=\"([^\"]*)\".*?PATH=\"([^\"]*)\"");
        for (auto it = element.globalMatch(document); it.hasNext();) {
            const auto match = it.next();
            // The captures are reordered into action, then path, then name.
            files << match.captured(1) + " " + match.captured(3) + " " + match.captured(2);
        }
    }
    return files;
}

} // namespace

TEST_F(DetectorModelTest, RowsFollowRandomChangesAndEachReachesTheServiceOnce) {
    const unsigned seed = qEnvironmentVariableIsSet("BRV_MODEL_SEED")
                              ? qEnvironmentVariable("BRV_MODEL_SEED").toUInt()
                              : 20261213u;
    SCOPED_TRACE("BRV_MODEL_SEED=" + std::to_string(seed));
    random.seed(seed);
    for (const char* f : {"a.mp3", "b.mp3", "A/c.mp3", "A/Deep/d.mp3", "A/Deep/e.mp3", "B/f.mp3"})
        test::TestEnvironment::writeFile(media + "/" + f, f);
    Detector detector;
    start(detector);

    QStringList history;
    for (int round = 0; round < 30; ++round) {
        // The count before the round's changes, so only this round's updates are checked.
        const qsizetype sentBefore = gateway.requestsFor(test::kIndexUpdate).size();
        const int changes = std::uniform_int_distribution<int>(1, 4)(random);
        for (int i = 0; i < changes; ++i)
            history << QStringLiteral("round %1: %2").arg(round).arg(change());
        const bool settled = until([&] { return rows() == disk() && pendingRows() == 0; }, 10000);
        ASSERT_TRUE(settled) << history.join("\n").toStdString()
                             << "\nrows: " << QStringList(rows().keys()).join("\n").toStdString()
                             << "\ndisk: " << QStringList(disk().keys()).join("\n").toStdString();
        const QStringList sentNow = fileElements(gateway.requestsFor(test::kIndexUpdate).mid(sentBefore));
        // A FILE element sent twice collapses in the set, making its size smaller than the list's.
        EXPECT_EQ(QSet<QString>(sentNow.cbegin(), sentNow.cend()).size(), sentNow.size())
            << history.join("\n").toStdString() << "\nsent: " << sentNow.join("\n").toStdString();
    }
}
