/*
 * Turns the found keys into text, in list order joined by semicolons, and removes keys one at a
 * time.
 */
#include "cNewItems.h"

#include <QStringList>

namespace brv {

QString JoinKeys(const QList<qint32>& keys) {
    QStringList texts;
    texts.reserve(keys.size());
    for (const qint32 key : keys)
        texts << QString::number(key);
    // For keys 3, 7, 3 the text is "3;7;3".
    return texts.join(QLatin1Char(';'));
}

QString cNewItems::GetList() const {
    return JoinKeys(m_items);
}

void cNewItems::Remove(qint32 key) {
    m_items.removeOne(key);
}

} // namespace brv
