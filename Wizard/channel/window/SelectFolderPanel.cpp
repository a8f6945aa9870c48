#include "SelectFolderPanel.h"

#include "ChannelWizard.h"
#include "FileOpener.h"
#include "FolderFileList.h"
#include "FolderListDocument.h"
#include "PlaceLister.h"
#include "PlacesTree.h"
#include "Prompter.h"
#include "Standard_Functions.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>
#include <utility>

namespace brv {

namespace {

const QString kDriveTag = QStringLiteral("DRIVE|");
const QString kFolderTag = QStringLiteral("FOLDER|");
const QString kFileTag = QStringLiteral("FILE|");
const QString kCreateFolder = QStringLiteral("Create Folder");
// The root file system carries no label of its own; it goes by the name file managers give it.
const QString kRootName = QStringLiteral("File System");

QToolButton* pictureButton(const QString& name, const char* themeIcon, QStyle::StandardPixmap fallback,
                           const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(
        QIcon::fromTheme(QString::fromLatin1(themeIcon), parent->style()->standardIcon(fallback)));
    button->setToolTip(tip);
    button->setEnabled(false);
    return button;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(name);
    return shown;
}

// The letter (here the mount point) and, when the listing carries one, the label in brackets.
QString driveText(const FolderListEntry& drive) {
    std::optional<QString> label = drive.Volume;
    if (drive.Path == QLatin1String("/") && label.value_or(QString()).isEmpty())
        label = kRootName;
    return label ? drive.Name + QStringLiteral(" (") + *label + QLatin1Char(')') : drive.Name;
}

// The place a typed path names: a full path cleaned of its "." and ".." steps, the computer by its name in
// any case, anything else as typed.
QString placeOf(const QString& typed) {
    const QString place = typed.trimmed();
    if (place.compare(MyComputer, Qt::CaseInsensitive) == 0)
        return MyComputer;
    return QDir::isAbsolutePath(place) ? QDir::cleanPath(place) : place;
}

// A name that stays inside the folder it is made in.
bool isPlainName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

SelectFolderPanel::SelectFolderPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelSelectFolder"), parent), m_tree(new PlacesTree(this)),
      m_list(new FolderFileList(this)), m_path(new QLineEdit(this)), m_lister(new PlaceLister(this)) {
    m_path->setObjectName(QStringLiteral("TxtPath"));
    m_up = pictureButton(QStringLiteral("CmdUpFolder"), "go-up", QStyle::SP_FileDialogToParent,
                         QStringLiteral("Click here to go to the parent folder."), this);
    m_newFolder = pictureButton(QStringLiteral("CmdNewFolder"), "folder-new", QStyle::SP_FileDialogNewFolder,
                                QStringLiteral("Click here to create a new folder."), this);
    m_refresh = pictureButton(QStringLiteral("CmdRefresh"), "view-refresh", QStyle::SP_BrowserReload,
                              QStringLiteral("Click here to refresh the current folder."), this);
    m_tree->AddMyDocuments();
    m_tree->AddMyComputer();
    m_tree->topLevelItem(0)->setExpanded(true);

    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { SetTreeNode(node); });
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* node) { SetTreeNode(node); });
    connect(m_list, &FolderFileList::opened, this, &SelectFolderPanel::openListItem);
    connect(m_up, &QToolButton::clicked, this, &SelectFolderPanel::goUp);
    connect(m_newFolder, &QToolButton::clicked, this, &SelectFolderPanel::newFolder);
    connect(m_refresh, &QToolButton::clicked, this, &SelectFolderPanel::refresh);
    connect(m_path, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool any = !text.trimmed().isEmpty();
        for (QToolButton* button : {m_newFolder, m_up, m_refresh})
            button->setEnabled(any);
    });
    // Enter in the box opens the place typed; on the place already listed it moves on, as Next does.
    takeEnter(m_path, [this] { return openTypedPath(); });
    // Enter opens the place chosen in either pane, as a double-click does; it does not press Next.
    takeEnter(m_tree, [this] {
        SetTreeNode(m_tree->currentItem());
        return true;
    });
    takeEnter(m_list, [this] {
        if (const QModelIndex current = m_list->currentIndex(); current.isValid())
            openListItem(m_list->Tag(current.row()));
        return true;
    });
    connect(m_lister, &PlaceLister::busyChanged, this, [this](bool busy) {
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    });

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(label(QStringLiteral("Label6"), QStringLiteral("Folder to Netcast:"), this));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_up);
    pathRow->addWidget(m_newFolder);
    pathRow->addWidget(m_refresh);
    auto* panes = new QSplitter(this);
    panes->addWidget(m_tree);
    panes->addWidget(m_list);
    panes->setStretchFactor(0, 1);
    panes->setStretchFactor(1, 2);
    panes->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        label(QStringLiteral("Label1"),
              QStringLiteral(
                  "Double-click on the choices below to browse to the folder you would like to Netcast."),
              this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addLayout(pathRow);
    layout->addWidget(panes, 1);

    // Tab goes from the box along its buttons, then into the tree and the list, as they read on the panel.
    const QList<QWidget*> order = {m_path, m_up, m_newFolder, m_refresh, m_tree, m_list};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void SelectFolderPanel::load() {
    if (m_path->text().isEmpty() && !m_wizard.FolderPath.isEmpty())
        m_path->setText(m_wizard.FolderPath);
}

void SelectFolderPanel::store() {
    // Only a full path names a folder: a relative one would be found from wherever the program was started.
    const QString place = placeOf(m_path->text());
    m_wizard.FolderPath = QDir::isAbsolutePath(place) ? place : QString();
}

void SelectFolderPanel::enter() {
    m_path->setFocus(Qt::TabFocusReason);
}

bool SelectFolderPanel::Listing() const {
    return m_lister->Busy();
}

void SelectFolderPanel::ShowFolders(const QString& cXML, const QString& cRoot) {
    cIconMgr icons;
    const FolderList listing = ReadFolderList(cXML);
    m_list->Clear();
    m_shown = cRoot;
    m_tree->RemoveChildren(cRoot);
    for (const FolderListEntry& entry : listing.Entries) {
        switch (entry.Type) {
        case FolderListEntry::Kind::Drive: {
            const QString text = driveText(entry);
            m_tree->AddNode(cRoot, entry.Path, text, PlacesTree::Drive, PlacesTree::Drive);
            m_list->AddItem(kDriveTag + entry.Valid + QLatin1Char('|') + entry.Path, {text}, 1);
            break;
        }
        case FolderListEntry::Kind::Folder: {
            const QString desktopIni = entry.Path + QStringLiteral("/desktop.ini");
            const qint32 custom = icons.GetFolderIconIndex(desktopIni, m_tree->Images());
            m_tree->AddNode(cRoot, entry.Path, entry.Name, custom ? custom : qint32(PlacesTree::Folder),
                            custom ? custom : qint32(PlacesTree::ExpandedFolder));
            const qint32 small = icons.GetFolderIconIndex(desktopIni, m_list->Images());
            m_list->AddItem(kFolderTag + entry.Path, {entry.Name, {}, QStringLiteral("File Folder")},
                            small ? small : 1);
            break;
        }
        case FolderListEntry::Kind::File:
            // Hidden files are left out before any icon is made for them.
            if (entry.Hidden)
                break;
            m_list->AddItem(kFileTag + entry.Path, {entry.Name, entry.Size, entry.FileType, entry.Date},
                            icons.GetIconIndex(entry.Path, m_list->Images()));
            break;
        }
    }
    m_list->Resort();
}

void SelectFolderPanel::list(const QString& path, const QString& nodeKey, std::function<void()> then) {
    m_lister->List(path, [this, path, nodeKey, then = std::move(then)](const FolderListXml& listing) {
        warnAbout(listing, path);
        if (listing.State == PlaceState::Missing) {
            m_tree->RemoveChildren(nodeKey);
            showLastGood(nodeKey);
            return;
        }
        ShowFolders(listing.Xml, nodeKey);
        if (listing.State == PlaceState::Listed)
            m_lastGood = nodeKey;
        if (then)
            then();
    });
}

// A place that is not there leaves the chooser where it was: browsing goes on from the place last listed,
// or from the place that held it when that is the one that has gone. The box keeps the place asked for, so
// Next refuses it rather than take the place shown instead.
void SelectFolderPanel::showLastGood(const QString& gone) {
    // Taken, so that places which vanished meanwhile are not tried again and again.
    QString place = std::exchange(m_lastGood, QString());
    if (place == gone) {
        const QTreeWidgetItem* node = m_tree->Node(gone);
        place = PlacesTree::Key(node ? node->parent() : nullptr);
    }
    if (place.isEmpty()) {
        m_list->Clear();
        m_shown.clear();
        return;
    }
    walkTo(place);
}

void SelectFolderPanel::warnAbout(const FolderListXml& listing, const QString& path) {
    switch (listing.State) {
    case PlaceState::Listed:
        return;
    case PlaceState::Missing:
        Prompter::current().message(QStringLiteral("Selected path does not exist."), Prompter::OkOnly,
                                    Prompter::Exclamation, QStringLiteral("INVALID FOLDER"));
        return;
    case PlaceState::Unreadable:
        Prompter::current().message(
            QStringLiteral("The folder \"%1\" cannot be read: %2.").arg(path, listing.Reason),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("FOLDER NOT READABLE"));
        return;
    }
}

void SelectFolderPanel::SetTreeNode(QTreeWidgetItem* node2) {
    if (!node2)
        return;
    m_path->setText(PlacesTree::Key(node2));
    openNode(node2);
}

void SelectFolderPanel::openNode(QTreeWidgetItem* node, std::function<void()> then) {
    if (!node)
        return;
    const QString key = PlacesTree::Key(node);
    list(key, key, [this, key, then = std::move(then)] {
        // The node may have gone with an earlier listing of its parent.
        if (QTreeWidgetItem* node = m_tree->Node(key)) {
            node->setExpanded(true);
            m_tree->setCurrentItem(node);
        }
        if (then)
            then();
    });
}

// The user chose the place by its path.
void SelectFolderPanel::choose(const QString& place) {
    m_path->setText(place);
    walkTo(place);
}

// Opens the place in the tree, listing the places on the way down from the deepest one the tree already
// holds; a place the tree cannot reach is listed on its own, in the list only.
void SelectFolderPanel::walkTo(const QString& path, int reached) {
    if (QTreeWidgetItem* node = m_tree->Node(path)) {
        openNode(node);
        return;
    }
    QTreeWidgetItem* from = m_tree->DeepestAncestor(path);
    const int depth = from ? PlacesTree::Depth(from) : -1;
    if (!from || depth <= reached) {
        list(path, path, {});
        return;
    }
    openNode(from, [this, path, depth] { walkTo(path, depth); });
}

void SelectFolderPanel::openListItem(const QString& tag) {
    if (tag.startsWith(kFolderTag))
        choose(tag.mid(kFolderTag.size()));
    else if (tag.startsWith(kFileTag))
        FileOpener::OpenWithShell(tag.mid(kFileTag.size()));
    else if (tag.startsWith(kDriveTag))
        openDrive(tag.mid(kDriveTag.size()));
    if (m_list->Items().rowCount() > 0)
        m_list->selectionModel()->select(m_list->Items().index(0, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void SelectFolderPanel::openDrive(const QString& tagRest) {
    const qsizetype bar = tagRest.indexOf(QLatin1Char('|'));
    if (tagRest.left(bar) != QLatin1String("TRUE")) {
        Prompter::current().message(QStringLiteral("The selected drive is not ready."), Prompter::OkOnly,
                                    Prompter::Exclamation, QStringLiteral("DRIVE NOT READY"));
        return;
    }
    SetTreeNode(m_tree->Node(tagRest.mid(bar + 1)));
}

void SelectFolderPanel::goUp() {
    const QString path = m_path->text().trimmed();
    QString parent = GetParentPath(path);
    // The root is its own parent, as a drive's root is.
    if (parent.isEmpty() && path.startsWith(QLatin1Char('/')))
        parent = QStringLiteral("/");
    SetTreeNode(m_tree->Node(parent));
}

// Lists the place shown again; what the box holds stays.
void SelectFolderPanel::refresh() {
    openNode(m_tree->currentItem());
}

bool SelectFolderPanel::openTypedPath() {
    const QString place = placeOf(m_path->text());
    if (!place.isEmpty() && place == m_shown && !Listing())
        return false;
    choose(place);
    return true;
}

void SelectFolderPanel::newFolder() {
    const QString current = m_path->text().trimmed();
    if (!QDir::isAbsolutePath(current) || !FolderExists(current)) {
        Prompter::current().message(QStringLiteral("A new folder can only be created inside a folder."),
                                    Prompter::OkOnly, Prompter::Exclamation, kCreateFolder);
        return;
    }
    const QString parent = current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/');
    QString name;
    for (;;) {
        name = Prompter::current()
                   .input(QStringLiteral(
                              "Enter the name of the folder you would like to create. The folder will "
                              "be created as a subfolder of the currently selected folder."),
                          kCreateFolder, name)
                   .trimmed();
        if (name.isEmpty())
            return;
        if (!isPlainName(name)) {
            Prompter::current().message(
                QStringLiteral("A folder name cannot contain \"/\", and cannot be \".\" or \"..\"."),
                Prompter::OkOnly, Prompter::Exclamation, kCreateFolder);
            continue;
        }
        if (!FolderExists(parent + name))
            break;
        if (Prompter::current().message(
                QStringLiteral("The folder you specified already exists. Do you want to "
                               "enter a different folder name?"),
                Prompter::YesNo, Prompter::Exclamation,
                QStringLiteral("FOLDER ALREADY EXISTS")) != Prompter::Yes)
            return;
    }
    std::error_code error;
    std::filesystem::create_directory(std::filesystem::path(QFile::encodeName(parent + name).constData()),
                                      error);
    if (error) {
        Prompter::current().message(QStringLiteral("The folder \"%1\" could not be created: %2.")
                                        .arg(name, QString::fromLocal8Bit(error.message())),
                                    Prompter::OkOnly, Prompter::Exclamation, kCreateFolder);
        return;
    }
    const QString created = parent + name;
    list(parent, current, [this, created] { SetTreeNode(m_tree->Node(created)); });
}

} // namespace brv
