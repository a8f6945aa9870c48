#pragma once

#include <QString>

namespace brv {

// One web media item of a channel, as the channel wizard window leaves it for the content index.
struct cVirtualItem {
    qint32 Key = 0;
    QString Title;
    QString Description;
    // The item's web address.
    QString Link;
    // Its place in the channel.
    qint32 Sequence = 0;
    // The kind of link.
    qint32 LinkType = 0;
    // The item is the channel's representative image.
    bool IsToken = false;
};

} // namespace brv
