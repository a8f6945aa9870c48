#pragma once

#include <QList>
#include <QString>

namespace brv {

class DbConnection;
class WizardProgram;

// One new file as the new-media window shows it.
struct FileWizardPage {
    qint32 FileKey = 0;
    QString FileName;
    QString Path;
    // The channel's title on the service; empty when the service did not say.
    QString ChannelTitle;
    QString Title;
    QString Description;
    // The file's place in the run, from 0, and the number of files.
    int Position = 0;
    int Count = 1;
};

// What the user did with a file.
struct FileWizardAnswer {
    enum class Choice {
        Next,     // Next or Finish: store and go on
        Previous, // store and go back
        Skip,     // leave this file and go on (Cancel when there is only one)
        SkipAll,  // Skip All, or the window closed: end the run
    };
    Choice Chosen = Choice::SkipAll;
    QString Title;
    QString Description;
    // Keep the file's name out for good instead of storing its texts.
    bool Exclude = false;
};

// The window that asks about one file; tests answer without one.
class FileWizardView {
public:
    virtual ~FileWizardView() = default;
    virtual FileWizardAnswer Ask(const FileWizardPage& page) = 0;
};

// Stores the user's title and description of a file and marks its row changed and the wizard's to send, held
// by this program until it lets go of the folder or ends. False when the row could not be held.
bool StoreFileTexts(DbConnection& db, qint32 fileKey, qint32 folderKey, const QString& title,
                    const QString& description);

// The "/F" mode: for each new file, once the detector has taken it up, its title and description are
// fetched from the service and shown; what the user stores is sent to the service as the channel's content
// index. The session is opened first; without it nothing is shown.
void RunNewMediaWizard(WizardProgram& program, const QList<qint32>& fileKeys, FileWizardView& view);

} // namespace brv
