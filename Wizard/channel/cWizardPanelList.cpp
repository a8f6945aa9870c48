/*
 * Translates between a panel's 1-based position in Panels and its key, giving -1 when the key or
 * the position is not there.
 */
#include "cWizardPanelList.h"

namespace brv {

qint32 cWizardPanelList::GetPanelIndex(qint32 nPanelKey) const {
    const qsizetype index = Panels.indexOf(nPanelKey);
    return index < 0 ? -1 : qint32(index + 1);
}

qint32 cWizardPanelList::GetPanelKey(qint32 nPanelIndex) const {
    if (nPanelIndex < 1 || nPanelIndex > Panels.size())
        return -1;
    return Panels.at(nPanelIndex - 1);
}

} // namespace brv
