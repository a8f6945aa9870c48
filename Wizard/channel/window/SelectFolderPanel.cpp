#include "SelectFolderPanel.h"

#include "ChannelWizard.h"
#include "Standard_Functions.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace brv {

SelectFolderPanel::SelectFolderPanel(ChannelWizard& wizard, QWidget* parent)
    : WizardPanel(wizard, QStringLiteral("PanelSelectFolder"), parent), m_model(new QFileSystemModel(this)),
      m_tree(new QTreeView(this)), m_path(new QLineEdit(this)) {
    // Folders only, hidden ones too; files stay out of the chooser.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_path->setObjectName(QStringLiteral("TxtPath"));
    m_path->setReadOnly(true);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { m_path->setText(m_model->filePath(current)); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the folder you want to Netcast:"), this));
    layout->addWidget(m_tree);
    layout->addWidget(m_path);
}

void SelectFolderPanel::load() {
    if (m_path->text().isEmpty() && !m_wizard.FolderPath.isEmpty())
        m_path->setText(m_wizard.FolderPath);
    const QString start = m_path->text().isEmpty() ? GetMyDocumentsPath() : m_path->text();
    const QModelIndex index = m_model->index(start);
    if (index.isValid()) {
        m_tree->expand(index);
        m_tree->scrollTo(index);
    }
}

void SelectFolderPanel::store() {
    m_wizard.FolderPath = m_path->text();
}

} // namespace brv
