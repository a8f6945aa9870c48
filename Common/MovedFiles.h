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

// Whether the appeared file may be the vanished one: the same device, inode and instant of creation where
// the vanished file's identity is known (its facts may have changed since, where the creation time tells it
// apart from a new file given a freed inode; else they must agree), or the same facts (FileFactsDiffer).
bool SameFile(const MoveCandidate& gone, const MoveCandidate& now);

// Tells which appeared files are vanished ones moved or renamed: the one rule by which the detector's
// comparison and the wizard's scan of a folder keep a file's row (its key, title and notes) through a move.
// A vanished file is taken by one appeared file at most, and only when it may be that file (SameFile, or
// where the identities cannot tell, the facts agree):
//   1. by identity, where the vanished file's is known: the one appeared file of the same device and inode;
//   2. else, once every identity has been looked for, by name, where the identities cannot tell (one is not
//      known, or they are of two devices: a disk mounted anew may number its device anew): the one appeared
//      file of the same name, where no other vanished file has that name (a move between sub-folders);
//   3. else by facts alone (a rename where nothing else tells): each appeared file, in the order given,
//      takes the first vanished file left with its size, time and attributes that the identities do not
//      tell apart, in the order of their paths' bytes.
// For each appeared file, the index of the vanished file it came from, or -1 when it is new.
std::vector<int> PairMovedFiles(const std::vector<MoveCandidate>& vanished,
                                const std::vector<MoveCandidate>& appeared);

} // namespace brv
