#include "DetectorFixture.h"
#include "FolderSnapshot.h"
#include "TestEnvironment.h"
#include "cFolder.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;

namespace {

// A fixed time for every file written, so sizes and names alone decide what changed.
const QDateTime kStamp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

void put(const QString& path, const QByteArray& content, const QDateTime& stamp = kStamp) {
    test::TestEnvironment::writeFile(path, content);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
}

// A record as text, paths relative to the watched folder: "NEW a.mp3", "CHANGED a.mp3", "DELETED a.mp3",
// "RENAMED sub/b.mp3 <- a.mp3".
QString describe(const cChangedFile& c, const QString& root) {
    const auto rel = [&](const QString& p) { return p.mid(root.size()); };
    if (c.IsNew)
        return "NEW " + rel(c.CompleteName);
    if (c.Deleted)
        return "DELETED " + rel(c.CompleteName);
    if (c.Renamed)
        return "RENAMED " + rel(c.CompleteName) + " <- " + rel(c.OldPath + c.OldName);
    if (c.NotText)
        return "NOT TEXT " + rel(c.CompleteName);
    return "CHANGED " + rel(c.CompleteName);
}

// The records of one check; a second check of the unchanged disk must find nothing.
QStringList runChecks(cFolder& folder, const QString& root) {
    QStringList out;
    folder.Check();
    for (const cChangedFile& c : folder.Changes())
        out << describe(c, root);
    folder.Changes().clear();
    folder.Check();
    EXPECT_TRUE(folder.Changes().empty()) << "a second look finds more";
    folder.Changes().clear();
    return out;
}

// The rows the database would hold for the files on the disk now: their facts without their identities
// unless asked for, and without their creation times where the file system keeps none.
FolderSnapshot rowsOf(const QString& root, bool birthTimes = true, bool identities = false) {
    cFolder disk(root, 1);
    disk.Fill();
    FolderSnapshot rows;
    for (const cChangedFile& file : disk.baseline()) {
        FolderFiles::Entry facts;
        facts.size = file.Size;
        facts.modified = file.LastModified;
        facts.created = birthTimes ? file.Created : -1;
        facts.attr = file.Attr;
        if (identities) {
            facts.device = file.Identity.device;
            facts.inode = file.Identity.inode;
            facts.createdNanoseconds = file.Identity.createdNanoseconds;
        }
        rows.add(file.CompleteName, facts);
    }
    return rows;
}

// Where the comparison starts from: the disk as a running detector saw it, or the rows recorded before the
// detector started, which know no file identities unless they recorded them.
enum class Baseline { Disk, Rows, RowsWithoutBirthTimes, RowsWithIdentities };

struct Case {
    const char* name;
    std::vector<const char*> files; // made before the baseline, each holding its own name
    std::function<void(const QString& root)> change;
    QStringList records;
    Baseline baseline = Baseline::Disk;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FolderComparison : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(FolderComparison, RecordsTheChange) {
    const Case& c = GetParam();
    test::TestEnvironment env;
    const QString root = env.path("media/");
    QDir().mkpath(root);
    for (const char* f : c.files)
        put(root + f, f);
    cFolder folder(root, 7);
    if (c.baseline == Baseline::Disk)
        folder.Fill();
    else
        folder.FillFrom(rowsOf(root, c.baseline != Baseline::RowsWithoutBirthTimes,
                               c.baseline == Baseline::RowsWithIdentities));
    c.change(root);
    EXPECT_EQ(runChecks(folder, root), c.records);
    for (const cChangedFile& entry : folder.baseline())
        EXPECT_EQ(entry.FolderKey, 7);
    // Once settled, the same disk gives nothing more.
    EXPECT_EQ(runChecks(folder, root), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderComparison,
    ::testing::Values(
        Case{"Create", {"a.mp3"}, [](const QString& r) { put(r + "b.mp3", "new"); }, {"NEW b.mp3"}},
        Case{"TwoCreated",
             {},
             [](const QString& r) {
                 put(r + "a.mp3", "1");
                 put(r + "b.mp3", "22");
             },
             {"NEW a.mp3", "NEW b.mp3"}},
        Case{"Append",
             {"a.mp3"},
             [](const QString& r) { put(r + "a.mp3", "a.mp3 and more"); },
             {"CHANGED a.mp3"}},
        Case{"NewTimeSameSize",
             {"a.mp3"},
             [](const QString& r) { put(r + "a.mp3", "a.mp3", kStamp.addSecs(3600)); },
             {"CHANGED a.mp3"}},
        Case{"RewrittenAlike", {"a.mp3"}, [](const QString& r) { put(r + "a.mp3", "a.mp3"); }, {}},
        Case{"RenameInPlace",
             {"a.mp3", "b.mp3"},
             [](const QString& r) { QFile::rename(r + "a.mp3", r + "c.mp3"); },
             {"RENAMED c.mp3 <- a.mp3"}},
        Case{"MoveIntoSubFolder",
             {"a.mp3", "sub/keep.txt"},
             [](const QString& r) { QFile::rename(r + "a.mp3", r + "sub/a.mp3"); },
             {"RENAMED sub/a.mp3 <- a.mp3"}},
        Case{"MoveBetweenSiblings",
             {"A/x.mp3", "B/y.txt"},
             [](const QString& r) { QFile::rename(r + "A/x.mp3", r + "B/x.mp3"); },
             {"RENAMED B/x.mp3 <- A/x.mp3"}},
        Case{"SubFolderRename",
             {"A/1.mp3", "A/2.mp3", "A/S/3.mp3", "other.txt"},
             [](const QString& r) { QDir(r).rename("A", "B"); },
             {"RENAMED B/1.mp3 <- A/1.mp3", "RENAMED B/2.mp3 <- A/2.mp3", "RENAMED B/S/3.mp3 <- A/S/3.mp3"}},
        Case{"TwoRenamedInOneFolder",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 QFile::rename(r + "a.mp3", r + "c.mp3");
                 QFile::rename(r + "b.mp3", r + "d.mp3");
             },
             {"RENAMED c.mp3 <- a.mp3", "RENAMED d.mp3 <- b.mp3"}},
        Case{"MoveTwoOfThreeIntoSubFolder",
             {"a.mp3", "b.mp3", "c.mp3"},
             [](const QString& r) {
                 QDir().mkpath(r + "sub");
                 QFile::rename(r + "a.mp3", r + "sub/a.mp3");
                 QFile::rename(r + "b.mp3", r + "sub/b.mp3");
             },
             {"RENAMED sub/a.mp3 <- a.mp3", "RENAMED sub/b.mp3 <- b.mp3"}},
        Case{"SwapTwoFilesBetweenFolders",
             {"A/x.mp3", "B/y.mp3"},
             [](const QString& r) {
                 QFile::rename(r + "A/x.mp3", r + "B/x.mp3");
                 QFile::rename(r + "B/y.mp3", r + "A/y.mp3");
             },
             {"RENAMED A/y.mp3 <- B/y.mp3", "RENAMED B/x.mp3 <- A/x.mp3"}},
        Case{"DeleteTwoHereCreateTwoThere",
             {"A/x.mp3", "A/y.mp3", "B/keep.mp3"},
             [](const QString& r) {
                 QFile::remove(r + "A/x.mp3");
                 QFile::remove(r + "A/y.mp3");
                 put(r + "B/p.mp3", "new one");
                 put(r + "B/q.mp3", "new two");
             },
             {"DELETED A/x.mp3", "DELETED A/y.mp3", "NEW B/p.mp3", "NEW B/q.mp3"}},
        // A file renamed over a recorded name whose file went nowhere is that name's file changed (as an
        // editor saves through a temporary file); the name it left is gone.
        Case{"RenamedOverAnother",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 put(r + "a.mp3", "a grown");
                 ASSERT_EQ(::rename(QFile::encodeName(r + "a.mp3"), QFile::encodeName(r + "b.mp3")), 0);
             },
             {"DELETED a.mp3", "CHANGED b.mp3"}},
        // The name it left taken by another file renamed there, whichever is listed first: that one is a
        // rename, its name's former file having gone elsewhere.
        Case{"RenamedOverAnotherAndItsNameTaken",
             {"a.mp3", "b.mp3", "cc.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::rename(QFile::encodeName(r + "a.mp3"), QFile::encodeName(r + "b.mp3")), 0);
                 ASSERT_EQ(::rename(QFile::encodeName(r + "cc.mp3"), QFile::encodeName(r + "a.mp3")), 0);
             },
             {"DELETED a.mp3", "RENAMED a.mp3 <- cc.mp3", "CHANGED b.mp3"}},
        Case{"RenamedOverAnotherAndItsNameTakenListedLater",
             {"b.mp3", "c.mp3", "aa.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::rename(QFile::encodeName(r + "c.mp3"), QFile::encodeName(r + "b.mp3")), 0);
                 ASSERT_EQ(::rename(QFile::encodeName(r + "aa.mp3"), QFile::encodeName(r + "c.mp3")), 0);
             },
             {"DELETED c.mp3", "RENAMED c.mp3 <- aa.mp3", "CHANGED b.mp3"}},
        // A new file at the name the other left: the name's row takes it, as a file saved anew there.
        Case{"RenamedOverAnotherAndANewFileAtItsName",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::rename(QFile::encodeName(r + "a.mp3"), QFile::encodeName(r + "b.mp3")), 0);
                 put(r + "a.mp3", "a new song");
             },
             {"CHANGED a.mp3", "CHANGED b.mp3"}},
        Case{"Delete",
             {"a.mp3", "b.mp3"},
             [](const QString& r) { QFile::remove(r + "a.mp3"); },
             {"DELETED a.mp3"}},
        Case{"DeleteAndCreate",
             {"a.mp3"},
             [](const QString& r) {
                 QFile::remove(r + "a.mp3");
                 put(r + "b.mp3", "other size");
             },
             {"DELETED a.mp3", "NEW b.mp3"}},
        Case{"MoreVanishedThanAppeared",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 QFile::remove(r + "a.mp3");
                 QFile::remove(r + "b.mp3");
                 put(r + "c.mp3", "other size");
             },
             {"DELETED a.mp3", "DELETED b.mp3", "NEW c.mp3"}},
        Case{"ChangedAndDeleted",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 put(r + "a.mp3", "a.mp3 grown");
                 QFile::remove(r + "b.mp3");
             },
             {"DELETED b.mp3", "CHANGED a.mp3"}},
        Case{"DotNamesNeverCount",
             {"a.mp3"},
             [](const QString& r) {
                 put(r + ".hidden.mp3", "x");
                 put(r + ".cache/x.mp3", "x");
             },
             {}},
        Case{"NewNameNotText",
             {"a.mp3"},
             [](const QString& r) {
                 ASSERT_TRUE(test::TestEnvironment::writeBytesNamed(
                     QFile::encodeName(r) + "caf\xe9 \xc3\xa9.mp3", "12345"));
             },
             {"NOT TEXT caf\\xE9 \u00e9.mp3"}},
        Case{"RenamedToANameNotText",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::rename(QFile::encodeName(r + "a.mp3"), QFile::encodeName(r) + "\xe0.mp3"), 0);
             },
             {"DELETED a.mp3", "NOT TEXT \\xE0.mp3"}},
        Case{"FolderNameNotText",
             {"Live/a.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::rename(QFile::encodeName(r + "Live"), QFile::encodeName(r) + "Liv\xe9"), 0);
             },
             {"DELETED Live/a.mp3", "NOT TEXT Liv\\xE9/"}},
        Case{"NamesLinuxAllows",
             {"a.mp3"},
             [](const QString& r) {
                 put(r + "it's \"quoted\" ?*|**.mp3", "x");
                 put(r + "UPPER.mp3", "xy");
                 put(r + "upper.mp3", "xyz");
             },
             {"NEW UPPER.mp3", "NEW it's \"quoted\" ?*|**.mp3", "NEW upper.mp3"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Renamed while no detector watched: the facts tell, each recorded file taken by one file at most.
INSTANTIATE_TEST_SUITE_P(
    FromRows, FolderComparison,
    ::testing::Values(Case{"RenamedInPlace",
                           {"a.mp3", "b.mp3"},
                           [](const QString& r) { QFile::rename(r + "a.mp3", r + "c.mp3"); },
                           {"RENAMED c.mp3 <- a.mp3"},
                           Baseline::Rows},
                      Case{"RenamedWhereNoBirthTimeIsKept",
                           {"a.mp3"},
                           [](const QString& r) { QFile::rename(r + "a.mp3", r + "c.mp3"); },
                           {"RENAMED c.mp3 <- a.mp3"},
                           Baseline::RowsWithoutBirthTimes},
                      Case{"RenamedIntoSubFolder",
                           {"a.mp3", "sub/keep.txt"},
                           [](const QString& r) { QFile::rename(r + "a.mp3", r + "sub/c.mp3"); },
                           {"RENAMED sub/c.mp3 <- a.mp3"},
                           Baseline::Rows},
                      Case{"RenamedBesideAnotherReplaced",
                           {"a.mp3", "b.mp3"},
                           [](const QString& r) {
                               QFile::rename(r + "a.mp3", r + "c.mp3");
                               QFile::remove(r + "b.mp3");
                               put(r + "d.mp3", "other size");
                           },
                           {"DELETED b.mp3", "RENAMED c.mp3 <- a.mp3", "NEW d.mp3"},
                           Baseline::Rows},
                      // Alike files cannot be told apart: they take the recorded ones in their order, and the
                      // one too many is new.
                      Case{"AlikeFilesRenamedAndOneAdded",
                           {"a.mp3", "b.mp3"},
                           [](const QString& r) {
                               QFile::rename(r + "a.mp3", r + "d.mp3");
                               QFile::rename(r + "b.mp3", r + "c.mp3");
                               put(r + "e.mp3", "e.mp3");
                           },
                           {"RENAMED c.mp3 <- a.mp3", "RENAMED d.mp3 <- b.mp3", "NEW e.mp3"},
                           Baseline::RowsWithoutBirthTimes}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// Renames through a name no file has, at once.
void swapNames(const QString& one, const QString& other) {
    const QString through = one + ".swap";
    ASSERT_TRUE(QFile::rename(one, through));
    ASSERT_TRUE(QFile::rename(other, one));
    ASSERT_TRUE(QFile::rename(through, other));
}

// What users do to files whose names or places alone would mislead: the file itself (device and inode) tells.
// Each file holds its own name, so files of names of one length are alike in every fact.
std::vector<Case> knownByThemselves(Baseline baseline) {
    return {
        Case{"RenamedAndNewFileAtTheOldName",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 ASSERT_TRUE(QFile::rename(r + "a.mp3", r + "c.mp3"));
                 put(r + "a.mp3", "a.mp3");
             },
             {"RENAMED c.mp3 <- a.mp3", "NEW a.mp3"},
             baseline},
        Case{"TwinsSwapped",
             {"a.mp3", "b.mp3"},
             [](const QString& r) { swapNames(r + "a.mp3", r + "b.mp3"); },
             {"RENAMED a.mp3 <- b.mp3", "RENAMED b.mp3 <- a.mp3"},
             baseline},
        Case{"TwinsRenamedCrosswise",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 ASSERT_TRUE(QFile::rename(r + "a.mp3", r + "d.mp3"));
                 ASSERT_TRUE(QFile::rename(r + "b.mp3", r + "c.mp3"));
             },
             {"RENAMED c.mp3 <- b.mp3", "RENAMED d.mp3 <- a.mp3"},
             baseline},
        Case{"TwinsMovedAcrossSubFolders",
             {"A/x.mp3", "B/x.mp3"},
             [](const QString& r) { swapNames(r + "A/x.mp3", r + "B/x.mp3"); },
             {"RENAMED A/x.mp3 <- B/x.mp3", "RENAMED B/x.mp3 <- A/x.mp3"},
             baseline},
        Case{"HardLinkWhoseFirstNameGoes",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::link(QFile::encodeName(r + "a.mp3"), QFile::encodeName(r + "c.mp3")), 0);
                 ASSERT_TRUE(QFile::remove(r + "a.mp3"));
             },
             {"RENAMED c.mp3 <- a.mp3"},
             baseline},
        Case{"SavedAnewUnderItsName",
             {"a.mp3", "b.mp3"},
             [](const QString& r) {
                 put(r + "a.tmp", "a.mp3 saved");
                 ASSERT_EQ(::rename(QFile::encodeName(r + "a.tmp"), QFile::encodeName(r + "a.mp3")), 0);
             },
             {"CHANGED a.mp3"},
             baseline},
        // The temporary file was recorded before: it is gone, and the name it was saved under changed.
        Case{"SavedAnewThroughATemporaryFileRecordedBefore",
             {"a.mp3", "a.tmp.mp3", "b.mp3"},
             [](const QString& r) {
                 ASSERT_EQ(::rename(QFile::encodeName(r + "a.tmp.mp3"), QFile::encodeName(r + "a.mp3")), 0);
             },
             {"DELETED a.tmp.mp3", "CHANGED a.mp3"},
             baseline},
    };
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Watched, FolderComparison, ::testing::ValuesIn(knownByThemselves(Baseline::Disk)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(FromRowsWithIdentities, FolderComparison,
                         ::testing::ValuesIn(knownByThemselves(Baseline::RowsWithIdentities)), caseName);

// A second name made for a file (a hard link) is a new file; a name that goes later is gone, whichever it is
// (which row the file keeps is the recording's to tell), and the name that stays is no change.
TEST(FolderComparison, NamesOfAHardLinkGoAStepLater) {
    for (const char* goes : {"a.mp3", "b.mp3"}) {
        SCOPED_TRACE(goes);
        test::TestEnvironment env;
        const QString root = env.path("media/");
        put(root + "a.mp3", "a.mp3");
        cFolder folder(root, 1);
        folder.Fill();
        ASSERT_EQ(::link(QFile::encodeName(root + "a.mp3"), QFile::encodeName(root + "b.mp3")), 0);
        EXPECT_EQ(runChecks(folder, root), QStringList{"NEW b.mp3"});
        ASSERT_TRUE(QFile::remove(root + goes));
        EXPECT_EQ(runChecks(folder, root), QStringList{QStringLiteral("DELETED ") + goes});
        EXPECT_EQ(folder.fileCount(), 1u);
    }
}

// A symbolic link is a file of its own, known by itself: never a second name of the file it points to, so
// its going is its own, and its target is untouched.
TEST(FolderComparison, SymbolicLinkIsKnownByItself) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    put(root + "a.mp3", "a.mp3");
    cFolder folder(root, 1);
    folder.Fill();
    ASSERT_TRUE(QFile::link("a.mp3", root + "b.mp3"));
    EXPECT_EQ(runChecks(folder, root), QStringList{"NEW b.mp3"});
    const std::vector<cChangedFile> both = folder.baseline();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].Size, both[0].Size) << "its facts are those of the file it points to";
    EXPECT_TRUE(both[0].Identity.known());
    EXPECT_TRUE(both[1].Identity.known());
    EXPECT_NE(both[1].Identity, both[0].Identity);
    ASSERT_TRUE(QFile::remove(root + "b.mp3"));
    EXPECT_EQ(runChecks(folder, root), QStringList{"DELETED b.mp3"});
    // Renamed, it is the same link.
    ASSERT_TRUE(QFile::link("a.mp3", root + "c.mp3"));
    EXPECT_EQ(runChecks(folder, root), QStringList{"NEW c.mp3"});
    ASSERT_TRUE(QFile::rename(root + "c.mp3", root + "d.mp3"));
    EXPECT_EQ(runChecks(folder, root), QStringList{"RENAMED d.mp3 <- c.mp3"});
}

// Rows whose files' device is numbered anew (a disk mounted again): the files are found by name and facts,
// as where no identity was recorded, and an unchanged file is no change.
TEST(FolderComparison, RowsOfADeviceNumberedAnewMatchByNameAndFacts) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    for (const char* f : {"a.mp3", "b.mp3", "c.mp3"})
        put(root + f, f);
    FolderSnapshot rows;
    cFolder disk(root, 1);
    disk.Fill();
    for (const cChangedFile& file : disk.baseline()) {
        FolderFiles::Entry facts;
        facts.size = file.Size;
        facts.modified = file.LastModified;
        facts.created = file.Created;
        facts.attr = file.Attr;
        facts.device = file.Identity.device + 1;
        facts.inode = file.Identity.inode;
        facts.createdNanoseconds = file.Identity.createdNanoseconds;
        rows.add(file.CompleteName, facts);
    }
    cFolder folder(root, 1);
    folder.FillFrom(std::move(rows));
    ASSERT_TRUE(QFile::rename(root + "a.mp3", root + "d.mp3"));
    EXPECT_EQ(runChecks(folder, root), QStringList{"RENAMED d.mp3 <- a.mp3"});
}

TEST(FolderComparison, EmptyBaselineReportsEveryFile) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    put(root + "a.mp3", "1");
    cFolder folder(root, 1);
    folder.FillFrom(FolderSnapshot());
    EXPECT_EQ(runChecks(folder, root), QStringList{"NEW a.mp3"});
}

// A file reported for a name that is not text is new once it has a name that is.
TEST(FolderComparison, NameNotTextRenamedToTextIsNew) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    QDir().mkpath(root);
    ASSERT_TRUE(test::TestEnvironment::writeBytesNamed(QFile::encodeName(root) + "\xe9.mp3", "12345"));
    cFolder folder(root, 1);
    folder.FillFrom(FolderSnapshot());
    EXPECT_EQ(runChecks(folder, root), QStringList{"NOT TEXT \\xE9.mp3"});
    ASSERT_EQ(::rename(QFile::encodeName(root) + "\xe9.mp3", QFile::encodeName(root + "e.mp3")), 0);
    EXPECT_EQ(runChecks(folder, root), QStringList{"NEW e.mp3"});
    EXPECT_EQ(folder.baseline().size(), 1u);
}

// A baseline from the rows knows no file identities: a file is taken as moved when its name and facts match
// one vanished file alone.
TEST(FolderComparison, RowsWithoutIdentityMatchMovesByName) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    for (const char* f : {"a.mp3", "b.mp3", "Old/c.mp3", "Old/d.mp3"})
        put(root + f, "same");
    cFolder folder(root, 1);
    folder.FillFrom(rowsOf(root));
    QDir().mkpath(root + "sub");
    QFile::rename(root + "a.mp3", root + "sub/a.mp3");
    QDir(root).rename("Old", "New");
    put(root + "New/other.mp3", "same");
    EXPECT_EQ(runChecks(folder, root),
              QStringList({"RENAMED New/c.mp3 <- Old/c.mp3", "RENAMED New/d.mp3 <- Old/d.mp3",
                           "RENAMED sub/a.mp3 <- a.mp3", "NEW New/other.mp3"}));
}

// Only the folders named are listed: a change elsewhere waits for its own notice. Folders whose names begin
// with "." never are.
TEST(FolderComparison, ListsOnlyTheFoldersThatChanged) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    for (const char* f : {"a.mp3", "A/x.mp3", "B/y.mp3", "B/Deep/z.mp3"})
        put(root + f, f);
    cFolder folder(root, 1);
    folder.Fill();
    for (const char* f : {"A/new.mp3", "B/new.mp3", "C/D/moved in.mp3"})
        put(root + f, f);
    QDir(root + "B/Deep").removeRecursively();
    ChangedFolders changed;
    put(root + ".cache/x.mp3", "1");
    put(root + "A/.hidden/y.mp3", "1");
    changed.folders = {"A/", "B/", ".cache/", "A/.hidden/"};
    changed.trees = {"C/", ".cache/"};
    folder.Check(changed);
    QStringList records;
    for (const cChangedFile& c : folder.Changes())
        records << describe(c, root);
    EXPECT_EQ(records, QStringList({"DELETED B/Deep/z.mp3", "NEW C/D/moved in.mp3", "NEW A/new.mp3",
                                    "NEW B/new.mp3"}));
    EXPECT_EQ(folder.fileCount(), 6u);
}

TEST(FolderComparison, MissingFolderKeepsItsBaseline) {
    test::TestEnvironment env;
    const QString root = env.path("media/");
    put(root + "a.mp3", "1");
    cFolder folder(root, 1);
    folder.Fill();
    QDir(root).removeRecursively();
    EXPECT_EQ(runChecks(folder, root), QStringList());
    EXPECT_EQ(folder.baseline().size(), 1u);
}

TEST(FolderComparison, RebuildOldPath) {
    EXPECT_EQ(cFolder::RebuildOldPath("/m/", "/m/Sub/"), "/m/Sub/");
    EXPECT_EQ(cFolder::RebuildOldPath("/m/A/", "/m/B/X/"), "/m/A/X/");
    EXPECT_EQ(cFolder::RebuildOldPath("/m/A/", "/m/B/"), "/m/A/");
    EXPECT_EQ(cFolder::RebuildOldPath("/m/A/B/", "/m/"), "/m/A/B/");
}

TEST(FolderSnapshot, RowsNullTimesAndNone) {
    test::TestEnvironment env;
    QString error;
    auto db = OpenDatabase(env.path("db"), error);
    ASSERT_TRUE(db);
    EXPECT_EQ(BuildFolderSnapshot(*db, 5).kind(), FolderSnapshot::Kind::None);

    const QString root = env.path("media/");
    put(root + "on disk.mp3", "12345");
    const auto insert = [&](const QString& path, const QVariant& mod, int deleted) {
        ASSERT_TRUE(db->exec("insert into files ([FolderKey], [Filename], [Path], [Size], [ModDateTime], "
                             "[CreateDateTime], [Attributes], [Deleted]) values (?, ?, ?, ?, ?, ?, ?, ?)",
                             {5, QFileInfo(path).fileName(), path, 99, mod, QVariant(), 32, deleted}));
    };
    insert(root + "gone.mp3", QVariant(), 0);
    EXPECT_EQ(BuildFolderSnapshot(*db, 5).kind(), FolderSnapshot::Kind::FromDisk);

    insert(root + "on disk.mp3", QVariant(), 0);
    insert(root + "recorded.mp3", DbConnection::toDbTime(kStamp), 0);
    insert(root + "deleted.mp3", DbConnection::toDbTime(kStamp), 1);
    insert(root + "Sub/deeper.mp3", DbConnection::toDbTime(kStamp), 0);
    // A row whose path lies outside the folder (the folder was moved and its rows were not) is gone.
    insert(env.path("elsewhere/") + "away.mp3", DbConnection::toDbTime(kStamp), 0);
    FolderSnapshot snapshot = BuildFolderSnapshot(*db, 5);
    ASSERT_EQ(snapshot.kind(), FolderSnapshot::Kind::Rows);
    cFolder folder(root, 5);
    folder.FillFrom(std::move(snapshot));
    const std::vector<cChangedFile> files = folder.baseline();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].CompleteName, env.path("elsewhere/") + "away.mp3");
    EXPECT_EQ(files[1].CompleteName, root + "on disk.mp3");
    EXPECT_EQ(files[1].LastModified, kStamp.toSecsSinceEpoch());
    EXPECT_EQ(files[1].Size, 99);
    EXPECT_EQ(files[2].Name, "recorded.mp3");
    EXPECT_EQ(files[2].path, root);
    EXPECT_EQ(files[2].Created, -1);
    EXPECT_EQ(files[2].LastModified, kStamp.toSecsSinceEpoch());
    EXPECT_EQ(files[3].CompleteName, root + "Sub/deeper.mp3");
    for (const cChangedFile& file : files)
        EXPECT_EQ(file.FolderKey, 5);

    folder.Check();
    QStringList records;
    for (const cChangedFile& c : folder.Changes())
        records << describe(c, env.path("x").chopped(1));
    EXPECT_EQ(records, QStringList({"DELETED elsewhere/away.mp3", "DELETED media/recorded.mp3",
                                    "DELETED media/Sub/deeper.mp3", "CHANGED media/on disk.mp3"}));
}
