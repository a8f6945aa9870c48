#pragma once

#include "OutboxDelivery.h"

#include <QSet>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace brv {

class DbConnection;

// The entries of the outbox that the service refused with an answer of its own ("Unknown folder" for a
// channel removed on its site, say). Such an answer does not change from one second to the next: each entry
// rests between its tries, a minute after the first refusal, twice as long after each further one up to an
// hour, and is then tried once, not in a burst. The later entries of its folder, and the folder's later
// changes, wait behind it. The user learns of each such entry once, in the message center, with what the
// service answered.
class KeptRefusals {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds FirstRest{60'000};
    static constexpr std::chrono::milliseconds LongestRest{3'600'000};

    explicit KeptRefusals(DbConnection& db);
    // The time on a steady clock; tests step it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // How the entry is tried now: in a burst when the service never refused it so, once when its rest is
    // over or when the user was told of it before this program started, not at all while it rests.
    std::optional<OutboxDelivery::Tries> turnOf(qint64 key) const;
    // Notes a round's refusals. True when each was such an answer, so that the entry rests and nothing is to
    // be tried again sooner.
    bool note(const OutboxDelivery::Round& round);
    // How long until the first resting entry may be tried; nothing when none rests.
    std::optional<std::chrono::milliseconds> nextTurn() const;
    // How many notices this program left in the message center.
    int noticesStored() const { return m_notices; }

    // The rest after that many refusals in a row, counted from 1.
    static std::chrono::milliseconds restAfter(int refusals);

private:
    struct Resting {
        int Refusals = 0;
        std::chrono::milliseconds Until{0};
    };
    // Whether the user was told of that entry's refusal.
    bool toldOf(qint64 key) const;
    void tellUser(const OutboxDelivery::Refusal& refusal);
    QString channelName(qint32 folderKey);

    DbConnection& m_db;
    Clock m_clock;
    std::map<qint64, Resting> m_resting;
    int m_notices = 0;
};

} // namespace brv
