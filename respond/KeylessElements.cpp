/*
 * Counts every keyless element but keeps text for only the first DescribedElements, so twelve
 * elements yield ten descriptions followed by " and 2 more".
 */
#include "KeylessElements.h"

namespace brv {

void KeylessElements::add(const cReponseElement& element) {
    ++m_count;
    if (m_described.size() < DescribedElements)
        m_described << QStringLiteral("%1 (key %2, type %3)")
                           .arg(element.Name.left(NameLength))
                           .arg(element.Key)
                           .arg(element.rType);
}

QString KeylessElements::description() const {
    QString text = QStringLiteral("Poll elements without a request key: %1; ").arg(m_count);
    text += m_described.join(QStringLiteral(", "));
    if (m_count > m_described.size())
        text += QStringLiteral(" and %1 more").arg(m_count - m_described.size());
    return text;
}

} // namespace brv
