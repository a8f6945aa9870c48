/*
 * Keeps the received requests. Each Add first drops the requests whose Validate fails, so a key is
 * taken as new only once its earlier request is no longer held.
 */
#include "cRequestList.h"

namespace brv {

cRequest* cRequestList::Add(qint32 nKey, qint32 nType, const QDateTime& dDate, const QString& nTarget) {
    for (auto it = m_items.end(); it != m_items.begin();) {
        --it;
        if (!(*it)->Validate(m_uploads))
            it = m_items.erase(it);
        else if ((*it)->Key == nKey)
            return nullptr;
    }
    auto request = std::make_unique<cRequest>();
    request->Key = nKey;
    request->nType = nType;
    request->dDate = dDate;
    request->Target = nTarget;
    m_items.push_back(std::move(request));
    return m_items.back().get();
}

} // namespace brv
