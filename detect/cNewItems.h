#pragma once

#include <QList>
#include <QString>

namespace brv {

// Keys of newly found files, in the order found, for the tray program to offer.
class cNewItems {
public:
    const QList<qint32>& Items() const { return m_items; }
    // A key already listed is listed again.
    void Add(qint32 key) { m_items.append(key); }
    // The keys joined by ";"; the empty text for an empty list.
    QString GetList() const;
    // Removes the first item with that key, if any.
    void Remove(qint32 key);

private:
    QList<qint32> m_items;
};

QString JoinKeys(const QList<qint32>& keys);

} // namespace brv
