/*
 * Runs the new-media wizard over a list of file keys, one page at a time. After the session opens,
 * each file waits until the detector clears its New flag, then is read from Files and has its page
 * filled from the service's answer. The view's answer decides the file's fate: an exclusion,
 * stored texts sent as the folder's content index, or nothing. StoreFileTexts saves the texts,
 * holds the file and marks the rows changed; storeAnswer then sends the index and releases the
 * folder's hold whether the send worked or not.
 */
#include "NewMediaWizard.h"

#include "MediaTexts.h"
#include "Prompter.h"
#include "Standard_Functions.h"
#include "WizardProgram.h"
#include "store/WizardHolds.h"

#include <QDeadlineTimer>
#include <QSqlQuery>

namespace brv {

namespace {

// The parts of a Files row that the run needs for one file.
struct NewFile {
    qint32 FolderKey = 0;
    QString FileName;
    QString Path;
};

bool isNewFlagSet(DbConnection& db, qint32 key) {
    return db.scalar(QStringLiteral("select [new] from files where [key]=?"), {key}).toInt() != 0;
}

// The detector clears New once it has reported the file; the wizard's own report must come after it. The
// wait ends at the limit all the same: a stopped detector must not hold the user forever.
void waitForDetector(WizardProgram& program, qint32 key) {
    // The time limit and the poll interval come from the program's timing, and events keep running
    // between two polls.
    const QDeadlineTimer deadline(program.timing().NewFileWait);
    while (isNewFlagSet(program.db(), key) && !deadline.hasExpired())
        WizardProgram::LetEventsRun(program.timing().NewFilePoll);
}

bool readFile(DbConnection& db, qint32 key, NewFile& file) {
    QSqlQuery row =
        db.query(QStringLiteral("select [folderkey], [filename], [path] from files where [key]=?"), {key});
    if (!row.next())
        return false;
    // A Null folder key reads as 0.
    file = {row.value(0).toInt(), row.value(1).toString(), row.value(2).toString()};
    return true;
}

// The service's channel title and the file's texts; the last element of a name wins.
void fillFromService(WizardProgram& program, const NewFile& file, qint32 key, FileWizardPage& page) {
    cConnect& connect = *program.Connect();
    connect.GetFileInfo(0, file.FolderKey, key);
    // Elements are read in order, so a later element of a matching name overwrites an earlier one;
    // names match case-insensitively by prefix, e.g. "MediaTitle" counts as MEDIAT.
    for (const cReponseElement& element : connect.Response.Elements) {
        const QString name = element.Name.toUpper();
        if (name == QLatin1String("TITLE"))
            page.ChannelTitle = element.Value.trimmed();
        else if (name.startsWith(QLatin1String("MEDIAT")))
            page.Title = element.Value.trimmed();
        else if (name.startsWith(QLatin1String("MEDIAD")))
            page.Description = element.Value.trimmed();
    }
    // When the service gave no title, the file name without its extension stands in.
    if (page.Title.trimmed().isEmpty())
        page.Title = StripExtension(file.FileName);
}

void storeAnswer(WizardProgram& program, qint32 key, const NewFile& file, const FileWizardAnswer& answer) {
    StoreFileTexts(program.db(), key, file.FolderKey, answer.Title, answer.Description);
    const bool sent = program.SendContentIndex(file.FolderKey, WizardIndexMode::FileDetails,
                                               program.timing().FileIndexSend);
    // The hold is released in both cases, so the detector can take the folder up again.
    WizardHolds(program.db()).Release(file.FolderKey);
    if (sent)
        return;
    // The document waits in the outbox, where the detector delivers it once the service answers.
    Prompter::current().message(
        QStringLiteral("There was a communications problem and the changes were not "
                       "sent to Brisvane yet. They are kept on this computer and will "
                       "be sent by themselves as soon as Brisvane can be reached."),
        Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("COMMUNICATIONS PROBLEM"));
}

} // namespace

bool StoreFileTexts(DbConnection& db, qint32 fileKey, qint32 folderKey, const QString& title,
                    const QString& description) {
    SaveTitleAndDescription(db, title, description, fileKey);
    QString error;
    DbConnection::Transaction transaction(db);
    // Each step runs only when the one before it succeeded, so the commit happens only once the
    // file is held and its row marked.
    const bool held =
        transaction.isActive() && WizardHolds(db).HoldFile(folderKey, fileKey, error) != 0 &&
        db.exec(QStringLiteral("update files set changed=-1, wizardchange=-1 where [key]=?"), {fileKey}) &&
        transaction.commit();
    // This update is outside the transaction and runs whatever the hold's outcome was.
    db.exec(QStringLiteral("update channels set changed=-1 where folderkey=?"), {folderKey});
    return held;
}

void RunNewMediaWizard(WizardProgram& program, const QList<qint32>& fileKeys, FileWizardView& view) {
    // A nonzero result means no session was opened, and no page is shown.
    if (program.ConnectWizardSession() != 0)
        return;
    int i = 0;
    while (i >= 0 && i < fileKeys.size()) {
        const qint32 key = fileKeys[i];
        waitForDetector(program, key);
        NewFile file;
        if (!readFile(program.db(), key, file)) {
            Prompter::current().message(
                QStringLiteral("This file has been deleted. There are no longer any titles "
                               "and descriptions to edit."),
                Prompter::OkOnly, Prompter::Information, QStringLiteral("File No Longer Exists"));
            // A deleted file ends the whole run, so the keys after it are not shown.
            return;
        }
        FileWizardPage page;
        page.FileKey = key;
        page.FileName = file.FileName.trimmed();
        page.Path = file.Path.trimmed();
        page.Position = i;
        page.Count = int(fileKeys.size());
        fillFromService(program, file, key, page);

        const FileWizardAnswer answer = view.Ask(page);
        using Choice = FileWizardAnswer::Choice;
        if (answer.Chosen == Choice::SkipAll)
            return;
        // Skip stores nothing but moves on, while Previous stores before it goes back; Exclude
        // takes the place of storing the texts.
        if (answer.Chosen != Choice::Skip) {
            if (answer.Exclude)
                ExcludeFileByKey(program, key);
            else
                storeAnswer(program, key, file, answer);
        }
        // Previous on the first file gives i = -1 and Next on the last gives i = Count, and either
        // one ends the loop.
        i += answer.Chosen == Choice::Previous ? -1 : 1;
    }
}

} // namespace brv
