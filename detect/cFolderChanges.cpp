/*
 * Keeps folder keys in the order they were first added, each once, and joins them into one list.
 */
#include "cFolderChanges.h"

#include "cNewItems.h"

namespace brv {

QString cFolderChanges::GetList() const {
    return JoinKeys(m_items);
}

void cFolderChanges::Add(qint32 key) {
    if (!m_items.contains(key))
        m_items.append(key);
}

} // namespace brv
