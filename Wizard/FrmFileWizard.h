#pragma once

#include "NewMediaWizard.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brv {

// The new-media window: one file's title and description, its preview, and the way on (Previous, Next or
// Finish store; Skip leaves the file; Skip All or the close box end the run). Every box goes through the
// prompter.
class FrmFileWizard : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Brisvane New Media Wizard");

    // helpBase: the scheme and host of the service's help pages.
    FrmFileWizard(const FileWizardPage& page, const QString& helpBase, QWidget* parent = nullptr);

    const FileWizardAnswer& answer() const { return m_answer; }
    // Shows the file's picture, or the "Preview Item" button for a file no picture can be made of; nothing
    // for an empty or missing file.
    void ShowThumb(const QString& path);

protected:
    void reject() override;

private:
    void arrangeButtons(const FileWizardPage& page);
    void store(FileWizardAnswer::Choice choice);
    void skip(FileWizardAnswer::Choice choice);
    bool confirmLosingChanges();

    FileWizardAnswer m_answer;
    QString m_helpBase;
    bool m_dirty = false;
    QLabel* m_channel;
    QLabel* m_fileName;
    QLabel* m_pathHidden;
    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QLabel* m_preview;
    QPushButton* m_openItem;
    QCheckBox* m_ignore;
    QPushButton* m_prev;
    QPushButton* m_next;
    QPushButton* m_skip;
    QPushButton* m_skipAll;
    QPushButton* m_finish;
    QPushButton* m_help;
};

// Shows one FrmFileWizard per file, modally.
class FileWizardWindow : public FileWizardView {
public:
    explicit FileWizardWindow(QString helpBase) : m_helpBase(std::move(helpBase)) {}
    FileWizardAnswer Ask(const FileWizardPage& page) override;

private:
    QString m_helpBase;
};

} // namespace brv
