/*
 * Checks the shared helpers case by case. They cover URL host and scheme parsing, path and
 * extension splitting, file sizes and existence, and special-folder lookup through the test
 * environment. They also cover INI reading and writing, NullToString, and the help address handed
 * to UrlOpener. File tests run inside a TestEnvironment, which supplies the local, common and
 * documents folders and records prompts.
 */
#include "Standard_Functions.h"
#include "TestEnvironment.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brv;

namespace {

struct TextCase {
    const char* in;
    const char* out;
};

// Feeds each input through fn and compares it with the expected text; the input labels any
// failure.
void expectEach(QString (*fn)(const QString&), std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

} // namespace

// The scheme is dropped in any case while the host keeps its case and port. Without a slash, a
// query stays part of the host, e.g. "host.test?x=1".
TEST(StandardFunctions, UrlHost) {
    expectEach(GetUrlHost, {
                               {"http://Example.test:8080/brv/gw.asp", "Example.test:8080"},
                               {"HTTP://host.test/x", "host.test"},
                               {"host.test/brv/x", "host.test"},
                               {"http://host.test", "host.test"},
                               {"https://host.test/x", "host.test"},
                               {"HTTPS://host.test:8443", "host.test:8443"},
                               {"http://host.test?x=1", "host.test?x=1"},
                               {"", ""},
                           });
}

// The scheme is lowercased, and anything without "https" gives "http", even an empty string.
TEST(StandardFunctions, UrlScheme) {
    expectEach(GetUrlScheme, {{"https://host.test/x", "https"},
                              {"HTTPS://host.test", "https"},
                              {"http://host.test", "http"},
                              {"host.test/x", "http"},
                              {"", "http"}});
}

TEST(StandardFunctions, PathParts) {
    // A trailing slash counts as the end of the parent, so "/dir/" gives "/dir". A name with no
    // slash comes back unchanged, not empty.
    expectEach(GetParentPath, {{"/dir/file.txt", "/dir"},
                               {"/dir/", "/dir"},
                               {"/file.txt", ""},
                               {"file.txt", "file.txt"},
                               {"", ""}});
    expectEach(
        GetFileName,
        {{"/dir/file.txt", "file.txt"}, {"/dir/", ""}, {"a/b/c.jpg", "c.jpg"}, {"file.txt", "file.txt"}});
    // The cut is at the last dot anywhere, even inside a folder name: "/my.dir/file" gives "/my".
    expectEach(StripExtension,
               {{"song.mp3", "song"}, {"a.b.c", "a.b"}, {"/my.dir/file", "/my"}, {"noext", "noext"}});
    // A leading dot alone (".profile") or a final dot gives no extension. A dot in a folder name
    // yields "dir/file".
    expectEach(GetExtension, {{"song.MP3", "MP3"},
                              {"a.b.c", "c"},
                              {".profile", ""},
                              {"file.", ""},
                              {"noext", ""},
                              {"/my.dir/file", "dir/file"}});
}

TEST(StandardFunctions, FilesAndFolders) {
    test::TestEnvironment env;
    // Quotes, an asterisk and a question mark in the name check that the path is used literally
    // and not as a pattern.
    const QString file = env.path("a 'quoted' *name?.bin");
    test::TestEnvironment::writeFile(file, QByteArray(1234, 'x'));
    EXPECT_EQ(GetFileSize(file), 1234);
    // A folder has size 0, and a missing path gives -1.
    EXPECT_EQ(GetFileSize(env.root()), 0);
    EXPECT_EQ(GetFileSize(env.path("missing")), -1);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(env.root()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FolderExists(env.root()));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_FALSE(FolderExists(""));
}

// 5 × 1024³ + 7 = 5368709127 bytes, which is past what 32 bits can hold.
TEST(StandardFunctions, FileSizeBeyondFourGigabytes) {
    test::TestEnvironment env;
    QFile f(env.path("sparse.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 7;
    // resize may fail where sparse files are not supported; the test is then skipped rather than
    // failed.
    if (!f.resize(size))
        GTEST_SKIP() << "the file system cannot hold a sparse 5 GiB file";
    f.close();
    EXPECT_EQ(GetFileSize(f.fileName()), size);
}

TEST(StandardFunctions, ShellFolders) {
    test::TestEnvironment env;
    // ids 28 and 35 resolve to the environment's local and common folders.
    EXPECT_EQ(GetSpecialFolderPath(28), env.path("local"));
    EXPECT_EQ(GetSpecialFolderPath(35), env.path("common"));
    EXPECT_EQ(GetMyDocumentsPath(), env.path("documents")) << "the user's own documents are no test's";
    EXPECT_EQ(GetNetHoodPath(), "");
    // No prompt appears until an unknown id is asked for; then the lookup gives "" and shows one
    // message.
    EXPECT_TRUE(env.prompter().shown().empty());
    EXPECT_EQ(GetSpecialFolderPath(99), "");
    EXPECT_EQ(env.prompter().shownTexts(), QStringList{"An invalid folder ID was specified"});

    // BRV_LOCAL_APPDATA overrides id 28, and the folder it names is created when missing.
    qputenv("BRV_LOCAL_APPDATA", env.path("new/local").toUtf8());
    EXPECT_EQ(GetSpecialFolderPath(28), env.path("new/local"));
    EXPECT_TRUE(QDir(env.path("new/local")).exists());
}

TEST(StandardFunctions, IniValues) {
    test::TestEnvironment env;
    const QString ini = env.path("link.url");
    // A missing file reads as "<not found>", the same as a missing key.
    EXPECT_EQ(ReadIniValue(ini, "DEFAULT", "BASEURL"), "<not found>");
    test::TestEnvironment::writeFile(
        ini, "[InternetShortcut]\r\nURL=http://a.test/\r\n[DEFAULT]\r\nBASEURL= http://b.test/ \r\n");
    // Section and key names match in any case, and the value is trimmed of blanks.
    EXPECT_EQ(ReadIniValue(ini, "default", "baseurl"), "http://b.test/");
    // A key is found only in its own section.
    EXPECT_EQ(ReadIniValue(ini, "DEFAULT", "URL"), "<not found>");
    EXPECT_EQ(ReadIniValue(ini, "Missing", "URL"), "<not found>");

    // WriteIniValue returns nonzero on success. It replaces an existing value, adds a key to an
    // existing section, and adds a new section.
    EXPECT_NE(WriteIniValue(ini, "DEFAULT", "BASEURL", "http://c.test/"), 0);
    EXPECT_NE(WriteIniValue(ini, "InternetShortcut", "IconIndex", "0"), 0);
    EXPECT_NE(WriteIniValue(ini, ".ShellClassInfo", "IconFile", "~~zeviv.ico"), 0);
    EXPECT_EQ(ReadIniValue(ini, "DEFAULT", "BASEURL"), "http://c.test/");
    EXPECT_EQ(ReadIniValue(ini, "InternetShortcut", "URL"), "http://a.test/");
    EXPECT_EQ(ReadIniValue(ini, "InternetShortcut", "IconIndex"), "0");
    EXPECT_EQ(ReadIniValue(ini, ".ShellClassInfo", "IconFile"), "~~zeviv.ico");

    WriteIniValue(ini, "S", "Long", QString(700, 'x'));
    // A 700-character value reads back as 639 characters.
    EXPECT_EQ(ReadIniValue(ini, "S", "Long").size(), 639);
    // 0 when the file's folder does not exist.
    EXPECT_EQ(WriteIniValue(env.path("no/such/folder/x.ini"), "S", "K", "V"), 0);
}

TEST(StandardFunctions, NullToString) {
    EXPECT_EQ(NullToString(QVariant()), "");
    // A null QVariant that has a type still gives "".
    EXPECT_EQ(NullToString(QVariant(QMetaType(QMetaType::Int))), "");
    EXPECT_EQ(NullToString(0), "0");
    // Booleans come out capitalised as "True".
    EXPECT_EQ(NullToString(true), "True");
    EXPECT_EQ(NullToString(QStringLiteral("text")), "text");
}

TEST(StandardFunctions, HelpTopicAddress) {
    QList<QUrl> opened;
    // The handler records addresses instead of opening them.
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    ShowHelpTopic("  wizard_folder ", "http://site.test");
    ShowHelpTopic("x", "site.test");
    // The handler captures the local list by reference, so it is cleared before the list goes out
    // of scope.
    UrlOpener::setHandler({});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), "http://site.test/brv/helpsys/pophelp.asp?context=wizard_folder");
    EXPECT_EQ(opened[1].toString(), "http://site.test/brv/helpsys/pophelp.asp?context=x");
}
