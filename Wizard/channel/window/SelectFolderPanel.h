#pragma once

#include "WizardPanel.h"

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace brv {

// The folder chooser: the user's folders as a tree with the desktop's icons; the chosen path below it.
class SelectFolderPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit SelectFolderPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;
    QFileSystemModel* model() const { return m_model; }

private:
    QFileSystemModel* m_model;
    QTreeView* m_tree;
    QLineEdit* m_path;
};

} // namespace brv
