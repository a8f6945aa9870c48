#pragma once

#include "brvcomm_export.h"

#include <QString>
#include <QtGlobal>

namespace brv {

// One named value of the service's answer, or one error of it. Absent attributes read as 0.
struct BRVCOMM_EXPORT cReponseElement {
    QString Name;
    QString Value;
    bool IsError = false;
    qint32 rType = 0;
    qint32 Key = 0;

    bool operator==(const cReponseElement&) const = default;
};

} // namespace brv
