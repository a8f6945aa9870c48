/*
 * Maps keys to tree items through m_nodes: AddNode registers each item, and RemoveChildren
 * unregisters whole subtrees before deleting them. Each item carries its key and two picture
 * numbers in data roles; showPicture turns the one matching the item's expanded state into an
 * icon, and DeepestAncestor compares keys as paths.
 */
#include "PlacesTree.h"

#include "FolderListDocument.h"
#include "Standard_Functions.h"

#include <QDir>
#include <QHeaderView>
#include <QStyle>

namespace brv {

PlacesTree::PlacesTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("TreeView1"));
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    // Long names scroll into view rather than being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const auto picture = [this](const char* themeName, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(themeName), style()->standardIcon(fallback));
    };
    // Listed in the Picture enum's order, so picture number n is entry n-1: ExpandedFolder (1) is
    // the open-folder icon.
    m_images = {picture("folder-open", QStyle::SP_DirOpenIcon), picture("folder", QStyle::SP_DirClosedIcon),
                picture("drive-harddisk", QStyle::SP_DriveHDIcon),
                picture("computer", QStyle::SP_ComputerIcon),
                picture("folder-documents", QStyle::SP_DirHomeIcon)};
    // A node swaps between its two pictures as it opens and closes.
    connect(this, &QTreeWidget::itemExpanded, this, &PlacesTree::showPicture);
    connect(this, &QTreeWidget::itemCollapsed, this, &PlacesTree::showPicture);
}

QTreeWidgetItem* PlacesTree::AddNode(const QString& parentKey, const QString& key, const QString& text,
                                     qint32 image, qint32 expandedImage) {
    QTreeWidgetItem* parent = parentKey.isEmpty() ? invisibleRootItem() : Node(parentKey);
    if (!parent || m_nodes.contains(key))
        return nullptr;
    auto* node = new QTreeWidgetItem(parent, {text});
    node->setData(0, KeyRole, key);
    node->setData(0, ImageRole, image);
    node->setData(0, ExpandedImageRole, expandedImage);
    m_nodes.insert(key, node);
    showPicture(node);
    return node;
}

QString PlacesTree::Key(const QTreeWidgetItem* node) {
    return node ? node->data(0, KeyRole).toString() : QString();
}

// Unregisters the node and every descendant, depth first, so no pointer to a deleted item stays in
// m_nodes.
void PlacesTree::forget(QTreeWidgetItem* node) {
    for (int i = 0; i < node->childCount(); ++i)
        forget(node->child(i));
    m_nodes.remove(Key(node));
}

void PlacesTree::RemoveChildren(const QString& key) {
    QTreeWidgetItem* node = Node(key);
    if (!node)
        return;
    for (QTreeWidgetItem* child : node->takeChildren()) {
        forget(child);
        delete child;
    }
}

void PlacesTree::AddMyDocuments() {
    AddNode({}, GetMyDocumentsPath(), QStringLiteral("My Documents"), Documents, Documents);
}

void PlacesTree::AddMyComputer() {
    AddNode({}, MyComputer, MyComputer, Computer, Computer);
}

QTreeWidgetItem* PlacesTree::DeepestAncestor(const QString& path) const {
    if (!QDir::isAbsolutePath(path))
        return nullptr;
    // The result when no drive or folder key holds the path; it is nullptr if My Computer was
    // never added.
    QTreeWidgetItem* deepest = Node(MyComputer);
    for (auto node = m_nodes.cbegin(); node != m_nodes.cend(); ++node) {
        const QString& key = node.key();
        // The root key holds every path but itself; any other key needs a following slash, so
        // "/home" holds "/home/ann" but not "/homework".
        const bool holds = key == QLatin1String("/") ? path != key : path.startsWith(key + QLatin1Char('/'));
        if (holds && (!deepest || Depth(*node) > Depth(deepest)))
            deepest = *node;
    }
    return deepest;
}

int PlacesTree::Depth(const QTreeWidgetItem* node) {
    const QString key = Key(node);
    // Key length serves as depth because an ancestor's key is a prefix of its descendants' keys:
    // "/home" gives 5 and "/home/ann" gives 9; My Computer gets 0.
    return key == MyComputer ? 0 : int(key.size());
}

void PlacesTree::showPicture(QTreeWidgetItem* node) {
    const qint32 image = node->data(0, node->isExpanded() ? ExpandedImageRole : ImageRole).toInt();
    // Numbers outside 1 to the list's size, such as 0, show no icon.
    node->setIcon(0, image >= 1 && image <= m_images.size() ? m_images.at(image - 1) : QIcon());
}

} // namespace brv
