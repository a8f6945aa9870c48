#pragma once

#include <QList>
#include <QString>

namespace brv {

// Keys of netcast folders found missing, each listed once.
class cFolderChanges {
public:
    const QList<qint32>& Items() const { return m_items; }
    QString GetList() const;
    void Add(qint32 key);
    void Remove(qint32 key) { m_items.removeOne(key); }
    void RemoveAll() { m_items.clear(); }

private:
    QList<qint32> m_items;
};

} // namespace brv
