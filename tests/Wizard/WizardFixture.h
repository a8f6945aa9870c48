#pragma once

#include "RetryPause.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "WizardHooks.h"
#include "WizardProgram.h"
#include "store/DbConnection.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace brv::test {

// Records the folders marked and unmarked instead of writing "desktop.ini" files.
class RecordingMarker : public FolderMarker {
public:
    void MarkFolderTree(const QString& path) override { Marked << path; }
    void UnmarkFolderTree(const QString& path) override { Unmarked << path; }
    QStringList Marked;
    QStringList Unmarked;
};

// A started wizard program in a fresh environment: its shared database with a signed-up user, the test
// gateway as its service, short waits (the tries within one send without a pause).
class WizardFixture {
public:
    WizardFixture();
    ~WizardFixture();

    WizardProgram& program() { return *m_program; }
    DbConnection& db() { return m_program->db(); }
    ScriptedPrompter& prompter() { return env.prompter(); }

    // A folder "media/<name>" of the environment, created.
    QString Folder(const QString& name) const;
    // Writes a file (creating its folders).
    static void Write(const QString& path, const QByteArray& content = "media");
    // The same at one fixed modification time, so that files of one size are alike in every fact.
    static void WriteAlike(const QString& path, const QByteArray& content);
    // Moves a file, creating the folders of its new path.
    static void Move(const QString& from, const QString& to);
    qint32 AddFolderRow(const QString& folder, const QVariantMap& columns = {});
    qint32 AddFileRow(qint32 folderKey, const QString& path, const QVariantMap& columns = {});
    qint32 Insert(const QString& table, const QVariantMap& columns);
    // A channel "Trip" of the folder, with the files song.mp3 and other.mp3, told to the service long ago:
    // prepared by the wizard, its rows let go and their flags cleared. Its folder key, 0 when that failed.
    qint32 ToldChannel(const QString& folder);
    QVariant Value(const QString& table, const QString& column, qint32 key);
    int Count(const QString& sql, const QVariantList& values = {});
    // The semaphore files written so far, by name.
    QStringList Semaphores() const;
    // The documents the service received with command 112, decoded; from a place in the gateway's record on.
    QStringList IndexDocuments(qsizetype from = 0) const;
    // Those of them that carry the file of that name.
    QStringList IndexDocumentsNaming(const QString& fileName, qsizetype from = 0) const;
    QStringList Titles();

    TestEnvironment env;
    const RetryPause::Override quickTries{[](std::chrono::milliseconds) {}};
    TestGateway gateway;
    RecordingMarker marker;

private:
    std::unique_ptr<WizardProgram> m_program;
};

// How a run of a program ended: its exit code (-1 when it did not end in time) and what it printed.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};
// Runs the program unattended (boxes print and take their default answers), letting this process's events run
// so the test gateway and this process's bus objects answer it.
ProgramRun RunUnattended(const QString& program, const QStringList& arguments);

} // namespace brv::test
