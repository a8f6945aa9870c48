#pragma once

#include "brvcomm_export.h"

#include <QDateTime>
#include <QTimeZone>

namespace brv {

// Where the time-zone class reads the computer's zone and clock; tests hand it zones and moments of their
// own.
class BRVCOMM_EXPORT TimeZoneSource {
public:
    virtual ~TimeZoneSource() = default;
    virtual QTimeZone zone() const = 0;
    virtual QDateTime currentUtc() const = 0;
};

} // namespace brv
