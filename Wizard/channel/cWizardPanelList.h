#pragma once

#include <QList>
#include <QtGlobal>

namespace brv {

// The keys of a wizard's panels in the order they were added, so a window can translate between a panel's
// 1-based position and its own key.
class cWizardPanelList {
public:
    QList<qint32> Panels;

    // The first position holding the key, or -1.
    qint32 GetPanelIndex(qint32 nPanelKey) const;
    // The key at a 1-based position; -1 for a position outside the list.
    qint32 GetPanelKey(qint32 nPanelIndex) const;
};

} // namespace brv
