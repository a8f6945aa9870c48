#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace brv {

class DbConnection;
class cTxMessageList;

// The message center: the date and subject of every stored message with its read mark. A double-click opens
// the message in the read window; unticking or ticking the mark stores it at once.
class FrmMessages : public QDialog {
    Q_OBJECT
public:
    FrmMessages(cTxMessageList& list, DbConnection& conn, QWidget* parent = nullptr);

    // Empties the list and fills it again from the database.
    void LoadMessages();
    // Shows the message in the read window and acts on its answer. A message that is gone is skipped.
    void ShowMessage(int key);

private:
    void markChanged(QTreeWidgetItem* item);

    cTxMessageList& m_list;
    DbConnection& m_conn;
    QTreeWidget* m_view;
    QTimer m_openTimer;
    bool m_filling = false;
};

// Opens the message center, or says there are no messages. The window deletes itself when closed.
void ShowMessageCenter(cTxMessageList& list, DbConnection& conn);

} // namespace brv
