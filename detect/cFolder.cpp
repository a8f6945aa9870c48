/*
 * Keeps a watched folder's baseline as a map from sub-folder path to that folder's files, sorted
 * by name bytes, and turns each check into change records. A check lists folders through walk,
 * listAlone or listAndCompare. compareFolder merges each listing into the baseline, updating it in
 * place, and gathers changed, appeared, vanished and not-text files in a Comparison, whose visited
 * set marks the folders listed so far. vanishBelow drops recorded folders the check did not reach.
 * finish pairs vanished with appeared files through PairMovedFiles, lets replacedInPlace turn
 * saves over a name into changes, and appends the records to m_changes in a fixed order.
 */
#include "cFolder.h"

#include "FileFacts.h"
#include "MovedFiles.h"
#include "Standard_Functions.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>
#include <cstring>
#include <optional>
#include <utility>

namespace brv {

namespace {

// Appends "/" only where it is missing, so "/data" and "/data/" give the same m_path and every
// sub-folder path joins onto it directly.
QString withSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Whether a name from the disk survives the way to text and back: only then can a document carry it.
bool isText(const QByteArray& name) {
    // Compares the round-tripped bytes with the originals, so any byte lost or replaced on the way
    // counts as not text.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

// The name as text, with each byte that is not text written as "\xHH".
QString printable(const QByteArray& name) {
    QString text;
    for (qsizetype i = 0; i < name.size();) {
        const uchar lead = uchar(name[i]);
        // The lead byte gives the length of a UTF-8 sequence: 0xF0 and up means four bytes, 0xE0
        // three, 0xC0 two, anything else one.
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const QByteArray piece = name.mid(i, length);
        // A sequence cut short by the end of the name, or one that does not round-trip, writes
        // only its lead byte as \xHH and goes on at the next byte. For the bytes 61 FF 62 this
        // gives "a", then "\xFF" (its four-byte piece has only two bytes), then "b".
        if (piece.size() == length && isText(piece)) {
            text += QFile::decodeName(piece);
            i += length;
        } else {
            text += QStringLiteral("\\x") +
                    QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

} // namespace

// What one check found, before the vanished and appeared files are paired into moves.
class cFolder::Comparison {
public:
    // Filling the baseline from the disk makes no records.
    bool recording = true;
    // Files at an unchanged name whose facts differ; the records already carry the new facts.
    std::vector<cChangedFile> changed;
    // Text-named files listed at a name the baseline lacked, or found at a recorded name held by
    // another file.
    std::vector<Placed> appeared;
    // Recorded text-named files no longer listed, each with the facts it was recorded with.
    std::vector<Placed> vanished;
    // Reports for names that are not text; finish appends them last.
    std::vector<cChangedFile> notText;
    // Sub-folders listed during this check: vanishBelow keeps them, and Check and listAlone do not
    // list them again.
    QSet<QString> visited;
};

cFolder::cFolder(const QString& folderPath, qint32 key) : m_path(withSlash(folderPath)), m_key(key) {}

void cFolder::takeFacts(Entry& entry, const FileFacts& facts) {
    entry.size = facts.size;
    entry.modified = facts.modified;
    entry.created = facts.created;
    entry.createdNanoseconds = facts.createdNanoseconds;
    entry.device = facts.device;
    entry.inode = facts.inode;
    // Every entry carries AttrArchive; a read-only file gets 32 | 1 = 33, any other file 32.
    entry.attr = AttrArchive | (facts.readOnly ? AttrReadOnly : 0);
}

cChangedFile cFolder::record(const QString& folder, const char* name, const Entry& entry) const {
    cChangedFile file;
    file.FolderKey = m_key;
    // Callers pass text names here; names that are not text go through notTextRecord.
    file.Name = QFile::decodeName(name);
    file.path = m_path + folder;
    // With m_path "/data/", folder "a/" and name "x", the complete name is "/data/a/x".
    file.CompleteName = file.path + file.Name;
    file.Size = entry.size;
    file.Attr = entry.attr;
    file.LastModified = entry.modified;
    file.Created = entry.created;
    file.Identity = {entry.device, entry.inode, entry.createdNanoseconds};
    return file;
}

cChangedFile cFolder::notTextRecord(const QString& folder, const QByteArray& name) const {
    cChangedFile file;
    file.FolderKey = m_key;
    // Facts and identity stay at their defaults: the record only reports the name.
    file.Name = printable(name);
    file.path = m_path + folder;
    file.CompleteName = file.path + file.Name;
    file.NotText = true;
    return file;
}

bool cFolder::replaced(const Entry& entry, const FileFacts& facts) {
    // An inode of 0 on either side means unknown: the file is then taken to be the one recorded,
    // and only its facts are compared.
    const bool known = entry.inode != 0 && facts.inode != 0;
    return known && (entry.device != facts.device || entry.inode != facts.inode ||
                     entry.createdNanoseconds != facts.createdNanoseconds);
}

void cFolder::vanish(const QString& folder, const char* name, const Entry& entry, Comparison& comparison) {
    // A file whose name is not text was never recorded, so its going is nothing to record.
    if (entry.text)
        comparison.vanished.push_back({folder, QByteArray(name), entry});
}

QString cFolder::relative(const QString& completeFolder) const {
    // Expects completeFolder to start with m_path, as FillFrom checks first; "/data/a/b/" under
    // "/data/" gives "a/b/".
    return completeFolder.mid(m_path.size());
}

void cFolder::Fill() {
    m_folders.clear();
    m_outside.clear();
    // Walks the whole tree with recording off: each listed file enters the baseline as new, and
    // the gathered lists are dropped without reaching finish.
    Comparison ignored;
    ignored.recording = false;
    walk(QString(), ignored);
}

void cFolder::FillFrom(FolderSnapshot&& snapshot) {
    m_folders.clear();
    m_outside.clear();
    // Snapshot folders are complete paths. Those under m_path become baseline sub-folders; the
    // rest are kept as records with their own path, so the next check reports them gone.
    for (auto& [folder, files] : snapshot.takeFolders()) {
        if (folder.startsWith(m_path)) {
            m_folders.emplace(relative(folder), std::move(files));
            continue;
        }
        for (size_t i = 0; i < files.size(); ++i) {
            cChangedFile outside = record(QString(), files.name(i), files[i]);
            // record joined the path to m_path; these files keep the folder they were recorded in.
            outside.path = folder;
            outside.CompleteName = folder + outside.Name;
            m_outside.push_back(std::move(outside));
        }
    }
}

std::vector<cChangedFile> cFolder::baseline() const {
    // Outside files come first, then sub-folders in the map's path order; entries whose names are
    // not text are left out.
    std::vector<cChangedFile> records = m_outside;
    for (const auto& [folder, files] : m_folders) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].text)
                records.push_back(record(folder, files.name(i), files[i]));
        }
    }
    return records;
}

size_t cFolder::fileCount() const {
    // Counts every entry, including those whose names are not text, which baseline leaves out.
    size_t count = m_outside.size();
    for (const auto& [folder, files] : m_folders)
        count += files.size();
    return count;
}

void cFolder::compareFolder(const QString& folder, const FolderListing& listing, Comparison& comparison) {
    // Marked first, so vanishBelow keeps this folder even when its listing turns out empty.
    comparison.visited.insert(folder);
    const std::vector<FolderListing::File>& files = listing.files();
    const auto found = m_folders.find(folder);
    // Compares one recorded entry with its listed facts and updates it; entries whose names are
    // not text are never compared or updated.
    const auto compareFacts = [&](Entry& entry, const char* name, const FileFacts& facts) {
        if (!entry.text)
            return;
        if (comparison.recording && replaced(entry, facts)) {
            // Another file stands at the name: the one recorded there may have moved on, which only the
            // pairing of what vanished and appeared can tell.
            vanish(folder, name, entry, comparison);
            // vanished got a copy with the old facts; the entry takes the new facts before being
            // copied into appeared.
            takeFacts(entry, facts);
            comparison.appeared.push_back({folder, QByteArray(name), entry});
            return;
        }
        // The listed attribute is built the way takeFacts stores it, so both sides are compared in
        // the same form.
        const qint32 attr = AttrArchive | (facts.readOnly ? AttrReadOnly : 0);
        const bool differs = FileFactsDiffer(entry.size, entry.modified, entry.created, entry.attr,
                                             facts.size, facts.modified, facts.created, attr);
        takeFacts(entry, facts);
        // The record is made after takeFacts, so it carries the new facts.
        if (differs)
            comparison.changed.push_back(record(folder, name, entry));
    };
    // True only when the recorded names equal the listed names byte for byte and in the same
    // order.
    const auto sameNames = [&](const FolderFiles& before) {
        if (before.size() != files.size())
            return false;
        for (size_t i = 0; i < files.size(); ++i) {
            if (std::strcmp(before.name(i), files[i].name) != 0)
                return false;
        }
        return true;
    };
    // The common case: the same names as before, compared where they lie.
    if (found != m_folders.end() && sameNames(found->second)) {
        for (size_t i = 0; i < files.size(); ++i)
            compareFacts(found->second[i], files[i].name, files[i]);
        return;
    }
    // Otherwise the recorded entries are moved out and rebuilt by a merge, which relies on both
    // sides being in the same strcmp byte order.
    FolderFiles before;
    if (found != m_folders.end())
        before = std::move(found->second);
    // What the folder holds now is what the listing holds: the room for it is known.
    FolderFiles now;
    // One byte more per name for its terminating zero.
    size_t nameBytes = 0;
    for (const FolderListing::File& file : files)
        nameBytes += std::strlen(file.name) + 1;
    now.reserve(files.size(), nameBytes);
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() || j < files.size()) {
        // Once one side runs out, the other decides: a finished baseline makes the rest appeared,
        // a finished listing makes the rest vanished. Recorded a, c against listed b, c gives a
        // vanished, b appeared, and c compared and kept.
        const int order = i == before.size()  ? 1
                          : j == files.size() ? -1
                                              : std::strcmp(before.name(i), files[j].name);
        if (order < 0) {
            vanish(folder, before.name(i), before[i], comparison);
            ++i;
        } else if (order > 0) {
            // A new name enters the baseline even when not recording or not text, so later checks
            // know it and do not report it again.
            Entry& entry = now.add(files[j].name, Entry());
            takeFacts(entry, files[j]);
            const QByteArray name(files[j++].name);
            entry.text = isText(name);
            if (!comparison.recording)
                continue;
            if (entry.text)
                comparison.appeared.push_back({folder, name, entry});
            else
                comparison.notText.push_back(notTextRecord(folder, name));
        } else {
            compareFacts(before[i], files[j].name, files[j]);
            // The recorded entry, as compareFacts updated it, is carried over under the listed
            // name.
            now.add(files[j++].name, before[i++]);
        }
    }
    // m_folders holds only sub-folders with files: an emptied folder is removed, and a folder with
    // nothing listed is never added.
    if (now.empty()) {
        if (found != m_folders.end())
            m_folders.erase(found);
    } else if (found != m_folders.end()) {
        found->second = std::move(now);
    } else {
        m_folders.emplace(folder, std::move(now));
    }
}

std::optional<QStringList> cFolder::listAndCompare(const QString& folder, Comparison& comparison) {
    if (!m_listing.read(m_path + folder)) {
        // A folder that cannot be read lists nothing: what was recorded below it is gone.
        vanishBelow(folder, comparison);
        return std::nullopt;
    }
    compareFolder(folder, m_listing, comparison);
    QStringList subFolders;
    // Sub-folder names are checked like file names; text ones come back as paths ending in "/" for
    // the caller to list.
    for (const char* sub : m_listing.subFolders()) {
        const QByteArray name(sub);
        if (isText(name)) {
            subFolders << folder + QFile::decodeName(name) + QLatin1Char('/');
            continue;
        }
        // Nothing below it can be recorded: the folder is reported in place of its files.
        const QByteArray known = QFile::encodeName(folder) + name;
        // m_notTextFolders is never cleared here, so each such sub-folder is reported only once,
        // even if it goes and comes back.
        if (!m_notTextFolders.contains(known)) {
            m_notTextFolders.insert(known);
            // Adding "/" to the name makes the printed record end in "/", marking it as a folder.
            comparison.notText.push_back(notTextRecord(folder, name + '/'));
        }
    }
    return subFolders;
}

void cFolder::walk(const QString& folder, Comparison& comparison) {
    // Depth first: a folder is compared before its sub-folders; an unreadable folder ends its
    // branch once vanishBelow has dropped it.
    const std::optional<QStringList> subFolders = listAndCompare(folder, comparison);
    if (!subFolders)
        return;
    for (const QString& sub : *subFolders)
        walk(sub, comparison);
}

void cFolder::vanishBelow(const QString& folder, Comparison& comparison) {
    // Keys that start with folder sort together from lower_bound on, so the loop stops at the
    // first key without that start. "a/" covers "a/" and "a/b/" but not "ab/", and "" covers the
    // whole baseline.
    for (auto it = m_folders.lower_bound(folder); it != m_folders.end() && it->first.startsWith(folder);) {
        // Folders listed in this check are current and stay; any other recorded folder under the
        // prefix was not reached, so its files vanish and its entry goes.
        if (comparison.visited.contains(it->first)) {
            ++it;
            continue;
        }
        for (size_t i = 0; i < it->second.size(); ++i)
            vanish(it->first, it->second.name(i), it->second[i], comparison);
        it = m_folders.erase(it);
    }
}

void cFolder::listAlone(const QString& folder, Comparison& comparison) {
    // A folder already listed in this check, for example inside a walked tree, is not listed
    // again.
    if (comparison.visited.contains(folder))
        return;
    const std::optional<QStringList> subFolders = listAndCompare(folder, comparison);
    if (!subFolders)
        return;
    const QSet<QString> present(subFolders->cbegin(), subFolders->cend());
    // Recorded sub-folders that are gone take everything below them along.
    QSet<QString> gone;
    // upper_bound skips the folder's own entry, and child is the first path level below it: under
    // "a/", the key "a/b/c/" gives index 3 and child "a/b/".
    for (auto it = m_folders.upper_bound(folder); it != m_folders.end() && it->first.startsWith(folder);
         ++it) {
        const qsizetype next = it->first.indexOf(QLatin1Char('/'), folder.size());
        const QString child = it->first.left(next + 1);
        if (!present.contains(child))
            gone.insert(child);
    }
    for (const QString& child : gone)
        vanishBelow(child, comparison);
    // A sub-folder without recorded files may have been made or moved here with its contents.
    for (const QString& child : present) {
        const auto below = m_folders.lower_bound(child);
        // Children with recorded folders below them are not listed here.
        if (below == m_folders.end() || !below->first.startsWith(child))
            walk(child, comparison);
    }
}

void cFolder::Check() {
    ChangedFolders whole;
    whole.whole = true;
    Check(whole);
}

void cFolder::Check(const ChangedFolders& changed) {
    // A watched folder missing on disk makes no records, and the baseline stays as it was.
    if (!FolderExists(m_path))
        return;
    Comparison comparison;
    if (changed.whole) {
        walk(QString(), comparison);
        // Then drops every recorded folder the walk did not reach.
        vanishBelow(QString(), comparison);
    } else {
        // In path order, so the records come out the same whatever order the notices came in.
        const auto listed = [](const QString& folder) {
            // Paths starting with "." or holding a part that starts with "." are left out: neither
            // ".cache/" nor "a/.git/" is listed.
            return !folder.startsWith(QLatin1Char('.')) && !folder.contains(QLatin1String("/."));
        };
        QStringList trees(changed.trees.cbegin(), changed.trees.cend());
        trees.removeIf([&](const QString& folder) { return !listed(folder); });
        trees.sort();
        for (const QString& tree : std::as_const(trees)) {
            // After sorting, a tree comes before the trees inside it, so "a/b/" is skipped once
            // "a/" has been walked.
            if (comparison.visited.contains(tree))
                continue;
            walk(tree, comparison);
            vanishBelow(tree, comparison);
        }
        QStringList folders(changed.folders.cbegin(), changed.folders.cend());
        folders.removeIf([&](const QString& folder) { return !listed(folder); });
        folders.sort();
        for (const QString& folder : std::as_const(folders))
            listAlone(folder, comparison);
    }
    finish(comparison);
}

void cFolder::finish(Comparison& comparison) {
    // Outside files are reported deleted and then forgotten, so only the first check reports them.
    for (cChangedFile& outside : m_outside) {
        outside.Deleted = true;
        m_changes.push_back(std::move(outside));
    }
    m_outside.clear();

    // A deque does not move its elements as more are pushed, so the folder names given to the
    // candidates stay in place until the pairing is done.
    std::deque<QByteArray> folders;
    // For each appeared file, movedFrom holds the index of the vanished file it was paired with,
    // or a negative value.
    std::vector<int> movedFrom =
        PairMovedFiles(candidates(comparison.vanished, folders), candidates(comparison.appeared, folders));
    std::vector<bool> used(comparison.vanished.size(), false);
    for (const int v : movedFrom) {
        if (v >= 0)
            used[size_t(v)] = true;
    }
    // replacedInPlace may undo pairings in movedFrom and change used, so it must run before any
    // record is made.
    const std::vector<InPlace> replacing = replacedInPlace(comparison, movedFrom, used);

    // Vanished files that were neither paired nor taken by a file at their name are reported
    // deleted, with their recorded facts.
    for (size_t v = 0; v < comparison.vanished.size(); ++v) {
        if (used[v])
            continue;
        const Placed& vanished = comparison.vanished[v];
        cChangedFile gone = record(vanished.folder, vanished.name.constData(), vanished.entry);
        gone.Deleted = true;
        m_changes.push_back(std::move(gone));
    }
    for (size_t a = 0; a < comparison.appeared.size(); ++a) {
        if (movedFrom[a] < 0)
            continue;
        const Placed& before = comparison.vanished[size_t(movedFrom[a])];
        const Placed& after = comparison.appeared[a];
        // The record carries the new place and facts; OldName and OldPath give where the file was
        // recorded.
        cChangedFile moved = record(after.folder, after.name.constData(), after.entry);
        moved.Renamed = true;
        moved.OldName = QFile::decodeName(before.name);
        moved.OldPath = m_path + before.folder;
        m_changes.push_back(std::move(moved));
    }
    for (cChangedFile& change : comparison.changed)
        m_changes.push_back(std::move(change));
    // A file that changed while it moved changes under its new name.
    for (size_t a = 0; a < comparison.appeared.size(); ++a) {
        if (movedFrom[a] < 0)
            continue;
        const Entry& before = comparison.vanished[size_t(movedFrom[a])].entry;
        const Placed& after = comparison.appeared[a];
        if (FileFactsDiffer(before.size, before.modified, before.created, before.attr, after.entry.size,
                            after.entry.modified, after.entry.created, after.entry.attr))
            m_changes.push_back(record(after.folder, after.name.constData(), after.entry));
    }
    for (size_t a = 0; a < comparison.appeared.size(); ++a) {
        // Files saved anew at a recorded name become a plain change record. Unchanged ones make no
        // record at all: they are not renamed or new, and their vanished file is marked used.
        if (replacing[a] == InPlace::Changed) {
            const Placed& appeared = comparison.appeared[a];
            m_changes.push_back(record(appeared.folder, appeared.name.constData(), appeared.entry));
        }
    }
    for (size_t a = 0; a < comparison.appeared.size(); ++a) {
        // What is left is new: not paired, and standing at no name whose recorded file went
        // nowhere.
        if (movedFrom[a] >= 0 || replacing[a] != InPlace::No)
            continue;
        const Placed& appeared = comparison.appeared[a];
        cChangedFile added = record(appeared.folder, appeared.name.constData(), appeared.entry);
        added.IsNew = true;
        m_changes.push_back(std::move(added));
    }
    for (cChangedFile& report : comparison.notText)
        m_changes.push_back(std::move(report));
}

std::vector<cFolder::InPlace> cFolder::replacedInPlace(const Comparison& comparison,
                                                       std::vector<int>& movedFrom, std::vector<bool>& used) {
    // A file saved anew under its name is the same file to the user: where the one recorded at the name went
    // nowhere, its row takes the file found there as changed, also when that file was recorded under another
    // name first (an editor's temporary file renamed over it), whose row then goes. A file paired with the
    // one recorded at its own name (its identity not found, its name and facts alike) moved nowhere.
    std::vector<InPlace> replacing(comparison.appeared.size(), InPlace::No);
    // Maps each vanished file's sub-folder and name to its index, to find the file recorded at an
    // appeared file's place.
    QHash<QPair<QString, QByteArray>, size_t> recordedHere;
    for (size_t v = 0; v < comparison.vanished.size(); ++v)
        recordedHere.insert(qMakePair(comparison.vanished[v].folder, comparison.vanished[v].name), v);
    const auto wentNowhere = [&](const Placed& appeared,
                                 const std::vector<bool>& taken) -> std::optional<size_t> {
        const auto v = recordedHere.constFind(qMakePair(appeared.folder, appeared.name));
        // No file vanished at that name, or one already marked in taken.
        if (v == recordedHere.cend() || taken[*v])
            return std::nullopt;
        return *v;
    };
    // Files moved first, each judged by the pairing alone, so the order they are listed in does not matter;
    // the name one leaves may then be taken by a file saved anew there.
    const std::vector<bool> paired = used;
    for (size_t a = 0; a < comparison.appeared.size(); ++a) {
        if (movedFrom[a] < 0)
            continue;
        const Placed& appeared = comparison.appeared[a];
        const Placed& before = comparison.vanished[size_t(movedFrom[a])];
        // Paired with the file recorded at its own place: no move, so neither file makes a deleted
        // or renamed record, and only differing facts make it Changed.
        if (before.folder == appeared.folder && before.name == appeared.name) {
            const Entry& was = before.entry;
            const Entry& now = appeared.entry;
            replacing[a] = FileFactsDiffer(was.size, was.modified, was.created, was.attr, now.size,
                                           now.modified, now.created, now.attr)
                               ? InPlace::Changed
                               : InPlace::Unchanged;
            movedFrom[a] = -1;
            continue;
        }
        const std::optional<size_t> here = wentNowhere(appeared, paired);
        if (!here)
            continue;
        // The file takes the recorded row at its new name, and its source is released to be
        // reported deleted. An editor writing "x.tmp" and renaming it over "x" changes x's row and
        // removes x.tmp's.
        used[*here] = true;
        used[size_t(std::exchange(movedFrom[a], -1))] = false;
        replacing[a] = InPlace::Changed;
    }
    // Unpaired files take the row at their name where its file went nowhere; this loop sees used
    // as the first loop left it, so a source released there can be taken here.
    for (size_t a = 0; a < comparison.appeared.size(); ++a) {
        if (movedFrom[a] >= 0 || replacing[a] != InPlace::No)
            continue;
        const std::optional<size_t> here = wentNowhere(comparison.appeared[a], used);
        if (!here)
            continue;
        used[*here] = true;
        replacing[a] = InPlace::Changed;
    }
    return replacing;
}

std::vector<MoveCandidate> cFolder::candidates(const std::vector<Placed>& files,
                                               std::deque<QByteArray>& folders) {
    std::vector<MoveCandidate> found;
    found.reserve(files.size());
    const QString* folder = nullptr;
    for (const Placed& file : files) {
        // The files of one folder come one after the other: its name is made once for all of them.
        if (!folder || *folder != file.folder) {
            folders.push_back(QFile::encodeName(file.folder));
            folder = &file.folder;
        }
        const Entry& entry = file.entry;
        found.push_back({folders.back(), file.name, entry.size, entry.modified, entry.created, entry.device,
                         entry.inode, entry.createdNanoseconds, entry.attr});
    }
    return found;
}

QString cFolder::RebuildOldPath(const QString& oldFolder, const QString& newFolder) {
    // Splitting "/a/b/" gives "", "a", "b", "", so the loop starts at the part one level deeper
    // than the old folder. "/a/b/" with "/x/b/c/d/" appends "c/" and "d/", giving "/a/b/c/d/"; a
    // new folder that is no deeper returns oldFolder unchanged.
    const QStringList oldParts = oldFolder.split(QLatin1Char('/'));
    const QStringList newParts = newFolder.split(QLatin1Char('/'));
    QString result = oldFolder;
    for (qsizetype i = oldParts.size() - 1; i <= newParts.size() - 2; ++i) {
        // Blank or whitespace-only parts are skipped, so doubled slashes add nothing.
        if (!newParts[i].trimmed().isEmpty())
            result += newParts[i] + QLatin1Char('/');
    }
    return result;
}

} // namespace brv
