#pragma once

#include "cRequest.h"

#include <memory>
#include <vector>

namespace brv {

class cUploaderList;

// The requests received: a request is run once for every element that brings it, unless it still runs (an
// upload whose transmitter has not ended).
class cRequestList {
public:
    explicit cRequestList(const cUploaderList& uploads) : m_uploads(uploads) {}

    // Drops the requests no longer held and returns the new one; null when a request of that key is still
    // held.
    cRequest* Add(qint32 nKey, qint32 nType, const QDateTime& dDate, const QString& nTarget);

private:
    const cUploaderList& m_uploads;
    std::vector<std::unique_ptr<cRequest>> m_items;
};

} // namespace brv
