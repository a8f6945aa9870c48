#pragma once

#include "WizardPanel.h"

#include <functional>

class QLineEdit;
class QToolButton;
class QTreeWidgetItem;

namespace brv {

class FolderFileList;
class PlaceLister;
class PlacesTree;
struct FolderListXml;

// The folder chooser: a tree of places (the user's documents, the computer's drives and the folders below
// them) beside a list of what the place last opened holds, with a box above them for the folder to netcast.
// The box holds only what the user typed or picked: a place that cannot be opened leaves it there, while the
// tree and the list go back to the nearest place that could, so Next never takes a folder nobody chose.
// Every place is listed off the window's thread and shown when its listing arrives.
//
// A row of the list tells what it is by its tag: "DRIVE|" with "TRUE" or "FALSE" (ready or not), "|" and the
// mount point; "FOLDER|" and the path; "FILE|" and the path.
class SelectFolderPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit SelectFolderPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    void enter() override;

    // Renders a folder-listing document into the tree, below the node keyed cRoot, and into the list.
    void ShowFolders(const QString& cXML, const QString& cRoot);
    // The user picked the node: its path goes into the box, then its place is listed and the node expanded
    // and selected.
    void SetTreeNode(QTreeWidgetItem* node2);
    // A place is being listed.
    bool Listing() const;

private:
    void openNode(QTreeWidgetItem* node, std::function<void()> then = {});
    void choose(const QString& place);
    void list(const QString& path, const QString& nodeKey, std::function<void()> then);
    void warnAbout(const FolderListXml& listing, const QString& path);
    void showLastGood(const QString& gone);
    void walkTo(const QString& path, int reached = -1);
    void openListItem(const QString& tag);
    void openDrive(const QString& tagRest);
    void goUp();
    void refresh();
    void newFolder();
    bool openTypedPath();

    PlacesTree* m_tree;
    FolderFileList* m_list;
    QLineEdit* m_path;
    QToolButton* m_up;
    QToolButton* m_newFolder;
    QToolButton* m_refresh;
    PlaceLister* m_lister;
    // The key of the place last listed whole.
    QString m_lastGood;
    // The key of the place the list shows.
    QString m_shown;
};

} // namespace brv
