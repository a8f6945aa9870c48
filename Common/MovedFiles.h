#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

namespace brv {

// A file that vanished from a folder tree, or one that appeared in it, as the pairing of moves looks at it.
struct MoveCandidate {
    // Its sub-folder below the tree's top ("" or "a/b/") and its name, as the bytes the disk gives.
    QByteArrayView folder;
    QByteArrayView name;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 created = -1; // negative where the file system keeps none
    // The file's identity; inode 0 where it is not known, as for a file known only from its row.
    quint64 device = 0;
    quint64 inode = 0;
    quint32 createdNanoseconds = 0;
    qint32 attr = 0;
};

// Tells which appeared files are vanished ones moved or renamed: the one rule by which the detector's
// comparison and the wizard's scan of a folder keep a file's row (its key, title and notes) through a move.
// A vanished file is taken by one appeared file at most, and only when their facts agree (FileFactsDiffer):
//   1. by identity, where the vanished file's is known: the one appeared file of the same device and inode,
//      made at the same instant (an inode freed by a deletion is soon given to a new file);
//   2. else by name, for vanished files of unknown identity: the one appeared file of the same name, where
//      no other vanished file of unknown identity has that name (a move between sub-folders);
//   3. else by facts alone (a rename where nothing else tells): each appeared file, in the order given,
//      takes the first vanished file of unknown identity left with its size, time and attributes, in the
//      order of their paths' bytes.
// For each appeared file, the index of the vanished file it came from, or -1 when it is new.
std::vector<int> PairMovedFiles(const std::vector<MoveCandidate>& vanished,
                                const std::vector<MoveCandidate>& appeared);

} // namespace brv
