/*
 * Builds the folder chooser's test world and drives the chooser as a user would. SetUp writes the
 * desktop's user-dirs file, the documents folder, three drive folders and the media contents. It
 * also swaps in a scripted volume list and a file opener that records into opened; TearDown
 * empties both again after destroying the window. openWindow must run before any helper that reads
 * panel, tree or list, because those pointers come from the window it makes. Each action helper
 * ends in waitListed, so the assertions after it read a finished listing rather than one still on
 * its way.
 */
#include "FolderChooserFixture.h"

#include "FileOpener.h"
#include "FolderFileList.h"
#include "MountedVolumes.h"
#include "PlacesTree.h"
#include "SelectFolderPanel.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace brv::test {

void FolderChooserFixture::SetUp() {
    // The base fixture's set-up runs before anything is written through env's paths.
    ChanwizFixture::SetUp();
    // The desktop's documents folder as the user's settings name it.
    TestEnvironment::writeFile(env.path(QStringLiteral("config/user-dirs.dirs")),
                               "XDG_DOCUMENTS_DIR=\"" + documents().toUtf8() + "\"\n");
    QDir().mkpath(documents() + QStringLiteral("/Holiday"));
    TestEnvironment::writeFile(documents() + QStringLiteral("/notes.txt"), "notes");
    // The drives are empty folders except "disk", which gets "media" below.
    for (const char* name : {"disk", "blank", "cd"})
        QDir().mkpath(drive(name));
    // The tests expect the dot-named folder to be listed while the dot-named file beside it is
    // skipped.
    for (const char* sub : {"Trips", ".config"})
        QDir().mkpath(media() + QLatin1Char('/') + QLatin1String(sub));
    for (const char* file : {"beach.jpg", ".hidden.txt", "route.txt"})
        TestEnvironment::writeFile(media() + QLatin1Char('/') + QLatin1String(file), "data");
    // The fourth field is whether the drive is ready: only "cd" is not, and the tests expect it to
    // warn. The lambda reads drive paths through this fixture each time it is called.
    MountedVolumes::setSource([this] {
        return QList<MountedVolume>{{drive("disk"), QStringLiteral("DATA"), DriveType::Fixed, true},
                                    {drive("blank"), QString(), DriveType::Removable, true},
                                    {drive("cd"), QString(), DriveType::CdRom, false}};
    });
    // Records the path instead of launching anything, and reports success by returning true.
    FileOpener::setHandler([this](const QString& file) {
        opened << file;
        return true;
    });
}

void FolderChooserFixture::TearDown() {
    // Lets a listing still on its way finish before the window and its panel are destroyed.
    if (panel)
        waitListed();
    frm.reset();
    // Empty functions drop the lambdas set in SetUp, which capture this fixture and must not
    // outlive it.
    MountedVolumes::setSource({});
    FileOpener::setHandler({});
}

void FolderChooserFixture::openWindow(bool shown) {
    frm = std::make_unique<FrmWizard>(settings());
    frm->Start(0, ChannelWizardMode::ModeSelectFolder);
    if (shown)
        frm->show();
    // The cast relies on the panel under PanelKey::SelectFolder being a SelectFolderPanel.
    panel = static_cast<SelectFolderPanel*>(frm->panel(PanelKey::SelectFolder));
    tree = panel->findChild<PlacesTree*>();
    list = panel->findChild<FolderFileList*>();
    // An ASSERT here only leaves this helper, so a test that goes on after it would use null
    // pointers.
    ASSERT_TRUE(tree && list);
}

void FolderChooserFixture::waitListed() {
    // qWaitFor keeps processing events while it polls, for at most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !panel->Listing(); }, 10000)) << "the listing never came";
}

void FolderChooserFixture::clickNode(const QString& key) {
    QTreeWidgetItem* node = tree->Node(key);
    ASSERT_NE(node, nullptr) << key.toStdString();
    tree->scrollToItem(node);
    // Scrolling first keeps the node's rectangle inside the viewport, so the click lands on it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    waitListed();
}

void FolderChooserFixture::doubleClickRow(const QString& name) {
    // indexOf gives -1 for a name not listed, which the next assertion catches.
    const int row = rowNames().indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    const QModelIndex index = list->Items().index(row, FolderFileList::Name);
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    // A view takes a double-click only on the row it saw pressed before.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    waitListed();
}

void FolderChooserFixture::typePath(const QString& typed) {
    auto* box = panel->findChild<QLineEdit*>(QStringLiteral("TxtPath"));
    // Selecting all makes the typed text replace the old path instead of adding to it.
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    waitListed();
}

void FolderChooserFixture::clickButton(const char* name) {
    auto* button = panel->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    waitListed();
}

QString FolderChooserFixture::path() const {
    return panel->findChild<QLineEdit*>(QStringLiteral("TxtPath"))->text();
}

QStringList FolderChooserFixture::column(int number) const {
    QStringList texts;
    // Reads the model row by row, so the texts follow the list's current sort order.
    for (int row = 0; row < list->Items().rowCount(); ++row)
        texts << list->Items().item(row, number)->text();
    return texts;
}

QStringList FolderChooserFixture::rowNames() const {
    return column(FolderFileList::Name);
}

QStringList FolderChooserFixture::boxes() {
    QStringList texts;
    // Only message boxes are kept; input prompts recorded by the prompter are left out.
    for (const ScriptedPrompter::Shown& shown : env.prompter().shown())
        if (shown.kind == ScriptedPrompter::Kind::Message)
            texts << shown.text;
    return texts;
}

QStringList FolderChooserFixture::childTexts(const QString& key) const {
    QStringList texts;
    // A key with no node gives an empty list.
    if (const QTreeWidgetItem* node = tree->Node(key))
        for (int i = 0; i < node->childCount(); ++i)
            texts << node->child(i)->text(0);
    return texts;
}

} // namespace brv::test
