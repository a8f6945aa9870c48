#pragma once

#include "brvcomm_export.h"
#include "cReponseElement.h"

#include <QList>
#include <QString>

namespace brv {

// The service's answer to one request: the children of its "root" element, split into ordinary values and
// errors. An answer that cannot be read leaves exactly one failure element in Errors and nothing in Elements,
// so readers test Errors first. An answer that declares a document type (and with it, entities) is one that
// cannot be read, and so is one whose elements are nested deeper than the few levels of an answer.
class BRVCOMM_EXPORT cResponse {
public:
    // Replaces both collections and xml with what the answer text holds.
    void Load(const QString& cXML);

    QList<cReponseElement> Elements;
    QList<cReponseElement> Errors;
    // The answer text given to the last Load.
    QString xml;
};

} // namespace brv
