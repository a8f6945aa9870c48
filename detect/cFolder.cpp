#include "cFolder.h"

#include "FileLister.h"
#include "Standard_Functions.h"

#include <QSet>
#include <algorithm>

namespace brv {

namespace {

cChangedFile fromListing(ListedFile&& f, qint32 folderKey) {
    cChangedFile entry;
    entry.FolderKey = folderKey;
    entry.Name = std::move(f.name);
    entry.path = std::move(f.folder);
    entry.CompleteName = entry.path + entry.Name;
    entry.Size = f.size;
    entry.LastModified = f.modified;
    entry.Created = f.created;
    entry.Attr = AttrArchive | (f.readOnly ? AttrReadOnly : 0);
    return entry;
}

QString folderOf(const QString& completeName) {
    return GetParentPath(completeName) + QLatin1Char('/');
}

} // namespace

cFolder::cFolder(const QString& folderPath, qint32 key)
    : m_path(folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/')), m_key(key) {
}

void cFolder::Fill() {
    FillFrom(list());
}

void cFolder::FillFrom(std::vector<cChangedFile> entries) {
    m_baseline = std::move(entries);
    reindex();
}

std::vector<cChangedFile> cFolder::list() const {
    std::vector<cChangedFile> listing;
    FileLister::listTree(m_path,
                         [&](ListedFile&& f) { listing.push_back(fromListing(std::move(f), m_key)); });
    return listing;
}

void cFolder::addToBaseline(const cChangedFile& entry) {
    m_index.insert(entry.CompleteName, int(m_baseline.size()));
    m_baseline.push_back(entry);
}

void cFolder::reindex() {
    m_index.clear();
    m_index.reserve(qsizetype(m_baseline.size()));
    for (int i = 0; i < int(m_baseline.size()); ++i)
        m_index.insert(m_baseline[size_t(i)].CompleteName, i);
}

void cFolder::recordRename(const cChangedFile& now, const cChangedFile& before, const QString& oldFolder) {
    cChangedFile record = now.Clone();
    record.Renamed = true;
    record.OldName = before.Name;
    record.OldPath = oldFolder;
    m_changes.push_back(std::move(record));
}

bool cFolder::Check() {
    if (!FolderExists(m_path))
        return false;
    const std::vector<cChangedFile> listing = list();
    QSet<QString> listed;
    listed.reserve(qsizetype(listing.size()));
    for (const cChangedFile& entry : listing)
        listed.insert(entry.CompleteName);
    const auto vanishedEntries = [&] {
        std::vector<int> vanished;
        for (int j = 0; j < int(m_baseline.size()); ++j) {
            if (!listed.contains(m_baseline[size_t(j)].CompleteName))
                vanished.push_back(j);
        }
        return vanished;
    };

    std::vector<int> appeared;
    for (int i = 0; i < int(listing.size()); ++i) {
        if (!m_index.contains(listing[size_t(i)].CompleteName))
            appeared.push_back(i);
    }
    const std::vector<int> vanished = vanishedEntries();
    if (appeared.size() >= 2 && appeared.size() == vanished.size()) {
        const QString oldFolder = folderOf(m_baseline[size_t(vanished.front())].CompleteName);
        const QString newFolder = listing[size_t(appeared.front())].path;
        if (oldFolder != newFolder) {
            checkFolderRename(listing, appeared, vanished);
            return FolderExists(newFolder);
        }
        // Several files renamed in one folder: each is paired with a vanished file, as a single rename is.
        pairOneByOne(listing, appeared, vanished);
        return !vanishedEntries().empty();
    }

    bool produced = false;
    bool waiting = false;
    for (const cChangedFile& now : listing) {
        const auto found = m_index.constFind(now.CompleteName);
        if (found != m_index.cend()) {
            cChangedFile& before = m_baseline[size_t(*found)];
            if (before.differs(now)) {
                before.Update(now);
                m_changes.push_back(now.Clone());
                produced = true;
            }
            continue;
        }
        if (m_baseline.size() == listing.size()) {
            const std::vector<int> gone = vanishedEntries();
            if (!gone.empty()) {
                pairOneByOne(listing, {int(&now - listing.data())}, {gone.front()});
                produced = true;
            }
        } else if (m_baseline.size() < listing.size()) {
            cChangedFile record = now.Clone();
            record.IsNew = true;
            m_changes.push_back(record);
            addToBaseline(now);
            produced = true;
        } else {
            waiting = true;
        }
    }
    const std::vector<int> gone = vanishedEntries();
    if (produced)
        return waiting || !gone.empty();

    for (const int j : gone) {
        cChangedFile record = m_baseline[size_t(j)].Clone();
        record.Deleted = true;
        m_changes.push_back(std::move(record));
    }
    if (!gone.empty()) {
        std::vector<cChangedFile> kept;
        kept.reserve(m_baseline.size() - gone.size());
        for (cChangedFile& entry : m_baseline) {
            if (listed.contains(entry.CompleteName))
                kept.push_back(std::move(entry));
        }
        FillFrom(std::move(kept));
    }
    return waiting;
}

void cFolder::pairOneByOne(const std::vector<cChangedFile>& listing, const std::vector<int>& appeared,
                           const std::vector<int>& vanished) {
    for (size_t k = 0; k < appeared.size() && k < vanished.size(); ++k) {
        const cChangedFile& now = listing[size_t(appeared[k])];
        if (m_baseline[size_t(vanished[k])].differs(now)) {
            cChangedFile record = now.Clone();
            record.IsNew = true;
            m_changes.push_back(record);
            addToBaseline(now);
            continue;
        }
        cChangedFile& before = m_baseline[size_t(vanished[k])];
        recordRename(now, before, before.path);
        m_index.remove(before.CompleteName);
        before.Update(now);
        m_index.insert(before.CompleteName, vanished[k]);
    }
}

void cFolder::checkFolderRename(const std::vector<cChangedFile>& listing, const std::vector<int>& appeared,
                                const std::vector<int>& vanished) {
    const QString oldFolder = folderOf(m_baseline[size_t(vanished.front())].CompleteName);
    const QString newFolder = listing[size_t(appeared.front())].path;
    for (const int i : appeared) {
        const cChangedFile& now = listing[size_t(i)];
        cChangedFile record = now.Clone();
        record.Renamed = true;
        record.OldName = now.Name;
        record.OldPath = RebuildOldPath(oldFolder, now.path);
        m_changes.push_back(std::move(record));
    }
    if (!FolderExists(newFolder))
        return;
    for (cChangedFile& entry : m_baseline) {
        if (!entry.CompleteName.startsWith(oldFolder))
            continue;
        entry.CompleteName = newFolder + entry.CompleteName.mid(oldFolder.size());
        entry.path = folderOf(entry.CompleteName);
    }
    reindex();
}

QString cFolder::RebuildOldPath(const QString& oldFolder, const QString& newFolder) {
    const QStringList oldParts = oldFolder.split(QLatin1Char('/'));
    const QStringList newParts = newFolder.split(QLatin1Char('/'));
    QString result = oldFolder;
    for (qsizetype i = oldParts.size() - 1; i <= newParts.size() - 2; ++i) {
        if (!newParts[i].trimmed().isEmpty())
            result += newParts[i] + QLatin1Char('/');
    }
    return result;
}

} // namespace brv
