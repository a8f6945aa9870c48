#pragma once

#include "Prompter.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace brv {

// A prompter that answers as scripted and records what it was asked. Installed by the tests, and by any
// program run unattended, so nothing waits for a person.
class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, Input, Folder, File };
    struct Shown {
        Kind kind;
        QString text;
        QString title;
        Buttons buttons = OkOnly;
        Icon icon = NoIcon;
    };

    using Prompter::message;
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    QString input(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    QString chooseFile(const QString& title, const QString& startFolder, const QString& filter) override;

    // Answers are taken in order; with none left a box gives its default answer and a dialog is cancelled
    // (an input box keeps its default text).
    void answerMessage(Answer answer) { m_answers.push_back(answer); }
    void answerText(const QString& text) { m_texts.push_back(text); }

    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList shownTexts() const;
    void clear();

private:
    QString nextText(const QString& fallback);

    std::vector<Shown> m_shown;
    std::deque<Answer> m_answers;
    std::deque<QString> m_texts;
};

} // namespace brv
