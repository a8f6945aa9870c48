#pragma once

#include "WizardPanel.h"

class QLineEdit;
class QListWidget;
class QTableWidget;

namespace brv {

// Who is invited: typed addresses, the address book and the invitation list.
class SubscribersPanel : public WizardPanel {
    Q_OBJECT
public:
    explicit SubscribersPanel(ChannelWizard& wizard, QWidget* parent = nullptr);
    void load() override;
    void store() override;

private:
    QList<int> selectedRows(QListWidget* list) const;

    QLineEdit* m_typed;
    QListWidget* m_addressBook;
    QTableWidget* m_invitations;
};

} // namespace brv
