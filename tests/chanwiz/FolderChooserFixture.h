#pragma once

#include "ChanwizFixture.h"
#include "FrmWizard.h"

#include <QStringList>
#include <memory>

class QTreeWidgetItem;

namespace brv {
class FolderFileList;
class PlacesTree;
class SelectFolderPanel;
} // namespace brv

namespace brv::test {

// The channel wizard window on its folder chooser, over places in the test's own folder: the user's
// documents ("docs", with the folder "Holiday" and "notes.txt") and three drives under "drives": "disk"
// labelled DATA, "blank" without a label and "cd", which is not ready. The disk holds "media" with the
// folders "Trips" and ".config", the files "beach.jpg" and "route.txt" and the hidden file ".hidden.txt".
// Files opened from the list are recorded.
class FolderChooserFixture : public ChanwizFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window in the mode that lets the user pick the folder; its first panel is the chooser. Unless
    // shown, the test runs it itself.
    void openWindow(bool shown = true);
    // Waits until no listing is on its way.
    void waitListed();
    void clickNode(const QString& key);
    void doubleClickRow(const QString& name);
    void typePath(const QString& path);
    void clickButton(const char* name);

    QString path() const;
    QStringList rowNames() const;
    QStringList column(int column) const;
    QStringList childTexts(const QString& key) const;
    // The texts of the message boxes shown.
    QStringList boxes();
    QString documents() const { return env.path(QStringLiteral("docs")); }
    QString media() const { return drive("disk") + QStringLiteral("/media"); }
    QString drive(const char* name) const {
        return env.path(QStringLiteral("drives/") + QLatin1String(name));
    }

    std::unique_ptr<FrmWizard> frm;
    SelectFolderPanel* panel = nullptr;
    PlacesTree* tree = nullptr;
    FolderFileList* list = nullptr;
    QStringList opened;
};

} // namespace brv::test
