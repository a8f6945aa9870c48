#pragma once

#include "cIconMgr.h"

#include <QHash>
#include <QTreeWidget>

namespace brv {

// The folder chooser's tree of places: "My Documents" and "My Computer" at the top, drives and folders
// below as they are listed. Every node has a key (its full path, or "My Computer") that no other node of
// the tree has, and two pictures of the tree's image list: one shown while it is expanded, one otherwise.
class PlacesTree : public QTreeWidget {
    Q_OBJECT
public:
    // The pictures the image list starts with; custom folder icons follow them.
    enum Picture : qint32 { ExpandedFolder = 1, Folder = 2, Drive = 3, Computer = 4, Documents = 5 };
    enum Role { KeyRole = Qt::UserRole + 1, ImageRole, ExpandedImageRole };

    explicit PlacesTree(QWidget* parent = nullptr);

    ImageList& Images() { return m_images; }
    // A node under the node of the parent key (at the top for an empty one); nullptr when the key is taken
    // or no node has the parent key.
    QTreeWidgetItem* AddNode(const QString& parentKey, const QString& key, const QString& text, qint32 image,
                             qint32 expandedImage);
    QTreeWidgetItem* Node(const QString& key) const { return m_nodes.value(key); }
    static QString Key(const QTreeWidgetItem* node);
    // Removes the children of the node with that key, and everything below them.
    void RemoveChildren(const QString& key);
    void AddMyDocuments();
    void AddMyComputer();
    // The node of the deepest place in the tree that holds the full path (not the path's own), "My Computer"
    // when no folder or drive does; nullptr for a path that is no full path.
    QTreeWidgetItem* DeepestAncestor(const QString& path) const;
    // How far down a node's place lies: deeper places have larger numbers.
    static int Depth(const QTreeWidgetItem* node);

private:
    void showPicture(QTreeWidgetItem* node);
    void forget(QTreeWidgetItem* node);

    ImageList m_images;
    QHash<QString, QTreeWidgetItem*> m_nodes;
};

} // namespace brv
