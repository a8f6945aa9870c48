#pragma once

#include "cRequest.h"

#include <memory>
#include <vector>

namespace brv {

// The requests received: a request is run once for every element that brings it.
class cRequestList {
public:
    // Drops the requests no longer held and returns the new one; null when a request of that key is still
    // held.
    cRequest* Add(qint32 nKey, qint32 nType, const QDateTime& dDate, const QString& nTarget);

private:
    std::vector<std::unique_ptr<cRequest>> m_items;
};

} // namespace brv
