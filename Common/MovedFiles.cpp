#include "MovedFiles.h"

#include "FileFacts.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

namespace brv {

namespace {

using Identity = QPair<quint64, quint64>;

Identity identityOf(const MoveCandidate& file) {
    return qMakePair(file.device, file.inode);
}

// A view as a hash key, without a copy of its bytes.
QByteArray keyOf(QByteArrayView bytes) {
    return QByteArray::fromRawData(bytes.data(), bytes.size());
}

bool factsDiffer(const MoveCandidate& gone, const MoveCandidate& now) {
    return FileFactsDiffer(gone.size, gone.modified, gone.created, gone.attr, now.size, now.modified,
                           now.created, now.attr);
}

// The pairing in progress: which vanished file each appeared one came from, and which are taken.
class Pairing {
public:
    Pairing(const std::vector<MoveCandidate>& vanished, const std::vector<MoveCandidate>& appeared)
        : m_vanished(vanished), m_appeared(appeared), m_used(vanished.size(), false),
          m_movedFrom(appeared.size(), -1) {}

    void byIdentityOrName();
    void byFacts();
    std::vector<int> result() { return std::move(m_movedFrom); }

private:
    // Takes the vanished file for the appeared one when it is there, free and alike.
    bool take(int v, int a);

    const std::vector<MoveCandidate>& m_vanished;
    const std::vector<MoveCandidate>& m_appeared;
    std::vector<bool> m_used;
    std::vector<int> m_movedFrom;
};

bool Pairing::take(int v, int a) {
    if (v < 0 || m_used[size_t(v)])
        return false;
    const MoveCandidate& gone = m_vanished[size_t(v)];
    const MoveCandidate& now = m_appeared[size_t(a)];
    // One disk tells whether it holds the same file. Of another device it may still be, by its name or facts:
    // a disk mounted anew may number its device anew.
    const bool oneDisk = gone.inode != 0 && now.inode != 0 && gone.device == now.device;
    if (oneDisk ? gone.inode != now.inode || !SameFile(gone, now) : factsDiffer(gone, now))
        return false;
    m_used[size_t(v)] = true;
    m_movedFrom[size_t(a)] = v;
    return true;
}

void Pairing::byIdentityOrName() {
    // Every file is matched on its identity first, and only then the rest by their names. A key two files
    // share names neither (-1).
    QHash<Identity, int> byIdentity;
    QHash<QByteArray, int> byName;
    for (int v = 0; v < int(m_vanished.size()); ++v) {
        const MoveCandidate& gone = m_vanished[size_t(v)];
        if (gone.inode != 0) {
            const Identity key = identityOf(gone);
            byIdentity.insert(key, byIdentity.contains(key) ? -1 : v);
        }
        const QByteArray key = keyOf(gone.name);
        byName.insert(key, byName.contains(key) ? -1 : v);
    }
    QHash<Identity, int> appearedIdentities;
    QHash<QByteArray, int> appearedNames;
    for (const MoveCandidate& now : m_appeared) {
        appearedIdentities[identityOf(now)] += 1;
        appearedNames[keyOf(now.name)] += 1;
    }
    for (int a = 0; a < int(m_appeared.size()); ++a) {
        const MoveCandidate& now = m_appeared[size_t(a)];
        const Identity identity = identityOf(now);
        if (now.inode != 0 && appearedIdentities.value(identity) == 1)
            take(byIdentity.value(identity, -1), a);
    }
    for (int a = 0; a < int(m_appeared.size()); ++a) {
        const QByteArray name = keyOf(m_appeared[size_t(a)].name);
        if (m_movedFrom[size_t(a)] < 0 && appearedNames.value(name) == 1)
            take(byName.value(name, -1), a);
    }
}

void Pairing::byFacts() {
    // A recorded file whose identity was not found, renamed in place, has no name to be found by either:
    // its facts tell. Where several vanished files carry the same facts, the first in
    // the order of their paths is taken, and each at most once.
    struct Candidate {
        qint64 size;
        qint64 modified;
        qint32 attr;
        QByteArray path;
        int vanished;
    };
    const auto facts = [](const auto& file) { return std::tie(file.size, file.modified, file.attr); };
    std::vector<Candidate> candidates;
    for (int v = 0; v < int(m_vanished.size()); ++v) {
        const MoveCandidate& gone = m_vanished[size_t(v)];
        if (!m_used[size_t(v)])
            candidates.push_back(
                {gone.size, gone.modified, gone.attr, gone.folder.toByteArray().append(gone.name), v});
    }
    if (candidates.empty())
        return;
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& x, const Candidate& y) {
        return std::tuple_cat(facts(x), std::tie(x.path)) < std::tuple_cat(facts(y), std::tie(y.path));
    });
    // The candidates taken are passed over at once: a thousand alike files cost hardly more than one. Each
    // place leads to the first candidate not taken from there on.
    std::vector<size_t> untaken(candidates.size() + 1);
    std::iota(untaken.begin(), untaken.end(), size_t(0));
    const auto firstUntaken = [&](size_t at) {
        size_t first = at;
        while (untaken[first] != first)
            first = untaken[first];
        while (untaken[at] != first)
            at = std::exchange(untaken[at], first);
        return first;
    };
    for (int a = 0; a < int(m_appeared.size()); ++a) {
        if (m_movedFrom[size_t(a)] >= 0)
            continue;
        const MoveCandidate& now = m_appeared[size_t(a)];
        const auto before = [&](const Candidate& c) { return facts(c) < facts(now); };
        const size_t alike =
            size_t(std::partition_point(candidates.begin(), candidates.end(), before) - candidates.begin());
        for (size_t c = firstUntaken(alike); c < candidates.size() && facts(candidates[c]) == facts(now);
             c = firstUntaken(c + 1)) {
            if (take(candidates[c].vanished, a)) {
                untaken[c] = c + 1;
                break;
            }
        }
    }
}

} // namespace

bool SameFile(const MoveCandidate& gone, const MoveCandidate& now) {
    if (gone.inode == 0)
        return !factsDiffer(gone, now);
    // An inode freed by a deletion is soon given to a new file: only the exact creation time tells. Where the
    // disk keeps none, the facts must agree too.
    if (gone.createdNanoseconds != now.createdNanoseconds)
        return false;
    const bool bornAlike = gone.created >= 0 && gone.created == now.created;
    return bornAlike || !factsDiffer(gone, now);
}

std::vector<int> PairMovedFiles(const std::vector<MoveCandidate>& vanished,
                                const std::vector<MoveCandidate>& appeared) {
    Pairing pairing(vanished, appeared);
    pairing.byIdentityOrName();
    pairing.byFacts();
    return pairing.result();
}

} // namespace brv
