#pragma once

#include "cReponseElement.h"

#include <QString>
#include <QStringList>

namespace brv {

// The elements of one poll reply that name no request key, gathered for a single error record: all are
// counted, the first few described, each name cut short, so the record stays small whatever the reply holds.
class KeylessElements {
public:
    static constexpr qsizetype DescribedElements = 10;
    static constexpr qsizetype NameLength = 64;

    void add(const cReponseElement& element);
    qsizetype count() const { return m_count; }
    QString description() const;

private:
    qsizetype m_count = 0;
    QStringList m_described;
};

} // namespace brv
