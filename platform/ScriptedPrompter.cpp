/*
 * Records each prompt in m_shown and answers from two queues, each taken from the front: m_answers
 * for message boxes, and m_texts for input boxes and the file and folder choosers. clear empties
 * the record and both queues.
 */
#include "ScriptedPrompter.h"

namespace brv {

Prompter::Answer ScriptedPrompter::message(const QString& text, Buttons buttons, Icon icon,
                                           const QString& title) {
    m_shown.push_back({Kind::Message, text, title, buttons, icon});
    if (m_answers.empty())
        return defaultAnswer(buttons);
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QString ScriptedPrompter::input(const QString& prompt, const QString& title, const QString& defaultText) {
    // Only the prompt and title are recorded, not the default text, which is returned when no
    // scripted text is left.
    m_shown.push_back({Kind::Input, prompt, title});
    return nextText(defaultText);
}

QString ScriptedPrompter::chooseFolder(const QString& title, const QString& startFolder) {
    m_shown.push_back({Kind::Folder, startFolder, title});
    return nextText({});
}

QString ScriptedPrompter::chooseFile(const QString& title, const QString& startFolder,
                                     const QString& filter) {
    // The start folder and filter share one text, so "/tmp|*.reg" is recorded for folder /tmp and
    // filter *.reg, and a test can check both through shownTexts.
    m_shown.push_back({Kind::File, startFolder + QLatin1Char('|') + filter, title});
    return nextText({});
}

QStringList ScriptedPrompter::shownTexts() const {
    QStringList texts;
    for (const Shown& s : m_shown)
        texts << s.text;
    return texts;
}

void ScriptedPrompter::clear() {
    m_shown.clear();
    m_answers.clear();
    m_texts.clear();
}

QString ScriptedPrompter::nextText(const QString& fallback) {
    if (m_texts.empty())
        return fallback;
    QString text = m_texts.front();
    m_texts.pop_front();
    return text;
}

} // namespace brv
