#include "WizardFixture.h"
#include "cFolderSearch.h"
#include "index/cExclusionMgr.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

QStringList names(const cFolderSearch& search) {
    QStringList found;
    for (size_t i = 0; i < search.Files.size(); ++i)
        found << search.Files[i].CompletePath().mid(search.path.size() + 1);
    return found;
}

} // namespace

TEST(FolderSearch, WalksVisibleFilesFolderFirstAndCountsSizeAlerts) {
    WizardFixture fx;
    const QString folder = fx.Folder("walk");
    WizardFixture::Write(folder + "/b.mp3");
    WizardFixture::Write(folder + "/a.mp3");
    WizardFixture::Write(folder + "/Sub/c.mp3");
    WizardFixture::Write(folder + "/.hidden/d.mp3");
    WizardFixture::Write(folder + "/.e.mp3");
    WizardFixture::Write(folder + "/~f.mp3");
    WizardFixture::Write(folder + "/Thumbs.db");
    WizardFixture::Write(folder + "/huge.avi", QByteArray(2048, 'x'));
    fx.db().exec("insert into exclusions ([name], [type], [alert]) values ('1024', 2, 1)");
    cExclusionMgr exclusions;
    ASSERT_TRUE(exclusions.Load(fx.db()));
    // A link back to a parent folder would never end.
    ASSERT_TRUE(QFile::link(folder, folder + "/Sub/loop"));

    cFolderSearch search;
    search.path = folder;
    const std::atomic_bool abort = false;
    QStringList statuses;
    ASSERT_TRUE(search.Search(exclusions, abort, [&](const QString& s) { statuses << s; }));
    EXPECT_EQ(names(search), (QStringList{"a.mp3", "b.mp3", "Sub/c.mp3"}));
    EXPECT_EQ(search.AlertCount, 1);
    EXPECT_EQ(statuses.first(), "Indexing: " + folder + "/a.mp3");
}

TEST(FolderSearch, MissingFolderGivesNothing) {
    WizardFixture fx;
    cFolderSearch search;
    search.path = fx.env.path("missing");
    const std::atomic_bool abort = false;
    EXPECT_TRUE(search.Search(fx.program().Exclusions(), abort));
    EXPECT_TRUE(search.Files.empty());
}

TEST(FolderSearch, SaveWritesUrlAddressesAndKeepsTitles) {
    WizardFixture fx;
    const QString folder = fx.Folder("links");
    WizardFixture::Write(folder + "/site.url", "[DEFAULT]\nBASEURL=http://example.test/page\n");
    WizardFixture::Write(folder + "/bare.url", "[InternetShortcut]\nURL=http://x.test\n");
    WizardFixture::Write(folder + "/song.mp3");
    WizardFixture::Write(folder + "/blank.mp3");
    const qint32 key = fx.AddFolderRow(folder);
    const qint32 kept = fx.AddFileRow(key, folder + "/song.mp3", {{"Title", "My Song"}, {"New", 1}});
    const qint32 blank = fx.AddFileRow(key, folder + "/blank.mp3", {{"Title", "  "}});

    cFolderSearch search;
    search.path = folder;
    const std::atomic_bool abort = false;
    ASSERT_TRUE(search.Search(fx.program().Exclusions(), abort));
    QString error;
    ASSERT_TRUE(search.SaveToDB(fx.db(), key, abort, error)) << error.toStdString();

    const auto cargoOf = [&](const QString& name) {
        return fx.db().scalar("select cargo from files where path=?", {folder + "/" + name}).toString();
    };
    EXPECT_EQ(cargoOf("site.url"), "http://example.test/page");
    EXPECT_EQ(cargoOf("bare.url"), "<not found>");
    EXPECT_EQ(cargoOf("song.mp3"), "");
    EXPECT_EQ(fx.db().scalar("select title from files where path=?", {folder + "/site.url"}).toString(),
              "site.url");
    EXPECT_EQ(fx.Value("files", "Title", kept).toString(), "My Song");
    EXPECT_EQ(fx.Value("files", "New", kept).toInt(), 0);
    EXPECT_EQ(fx.Value("files", "Title", blank).toString(), "blank.mp3");
    EXPECT_EQ(fx.Count("select count(*) from files where folderkey=?", {key}), 4);
}

TEST(FolderSearch, AbortedSaveWritesNothing) {
    WizardFixture fx;
    const QString folder = fx.Folder("half");
    for (int i = 0; i < 5; ++i)
        WizardFixture::Write(folder + QStringLiteral("/%1.mp3").arg(i));
    const qint32 key = fx.AddFolderRow(folder);
    cFolderSearch search;
    search.path = folder;
    std::atomic_bool abort = false;
    ASSERT_TRUE(search.Search(fx.program().Exclusions(), abort));
    abort = true;
    QString error;
    EXPECT_FALSE(search.SaveToDB(fx.db(), key, abort, error));
    EXPECT_EQ(fx.Count("select count(*) from files"), 0);
}
