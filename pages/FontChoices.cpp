#include "FontChoices.h"

#include "FontCoverage.h"

#include <QFontInfo>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>

namespace brv {

namespace {

// A change of format over part of the document, made once the document has been read through, and the
// letters in its place where they change.
struct Edit {
    int position = 0;
    int length = 0;
    QTextCharFormat format;
    std::optional<QString> letters;
};

// What stands for a letter no font holds of a script the layout shapes by a font's tables: a letter the
// run's font lacks too, drawn as the same empty box, that the layout takes from a font without those tables
// and so finds in the run's own font, where it would try every font of the machine for the letter.
constexpr char16_t kUnheldLetter = 0xE000;

QString standIns(const QString& letters) {
    QString drawn = letters;
    for (QChar& letter : drawn) {
        if (!letter.isSurrogate() && FontCoverage::ShapedByTables(letter.unicode()))
            letter = QChar(kUnheldLetter);
    }
    return drawn;
}

bool joinsTheLetterBefore(char32_t letter) {
    switch (QChar::category(letter)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// The families a run is set in, the one the machine gives for them first: where the machine has none of the
// page's own names (Arial on a desktop without it), the run would otherwise be set in the next family on the
// list, one named for a few of its letters.
QStringList ownFamilies(const QTextCharFormat& format, const QTextDocument& document) {
    const QFont font = format.font().resolve(document.defaultFont());
    QStringList families = font.families();
    if (families.isEmpty())
        families = {font.family()};
    const QString given = QFontInfo(font).family();
    families.removeAll(given);
    families.prepend(given);
    return families;
}

} // namespace

FontChoices::FontChoices(QList<Choice> choices) : m_choices(std::move(choices)) {
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const Choice& choice = m_choices.at(i);
        for (const char32_t letter : choice.letters.toUcs4()) {
            if (choice.face)
                m_chosenInFace.insert({letter, *choice.face}, i);
            else
                m_chosen.insert(letter, i);
            if (choice.color)
                m_colorLetters.insert(letter);
        }
    }
}

FontChoices FontChoices::Find(const Lacking& letters, const QString& family) {
    // Each face holds letters of its own: the letters are looked up for each face they are set in.
    QList<Choice> choices;
    for (const auto& [face, lacking] : letters) {
        QList<uint> left = lacking.toUcs4();
        for (const FontCoverage::Holder& holder : FontCoverage::HoldersOf(lacking, family, face)) {
            const QList<uint> held = holder.letters.toUcs4();
            left.removeIf([&](uint letter) { return held.contains(letter); });
            // The page's own font takes the letters it holds before any other.
            if (holder.family.compare(family, Qt::CaseInsensitive) != 0 || !holder.host.isEmpty())
                choices.append({holder.family, holder.color, holder.letters, face, holder.host});
        }
        if (!left.isEmpty())
            choices.append(
                {QString(), false,
                 QString::fromUcs4(reinterpret_cast<const char32_t*>(left.constData()), left.size()), face});
    }
    return FontChoices(std::move(choices));
}

FontCoverage::Face FontChoices::FaceOf(const QFont& font) {
    return {font.weight(), font.style() != QFont::StyleNormal};
}

QStringList FontChoices::families() const {
    QStringList families;
    for (const Choice& choice : m_choices) {
        for (const QString& family : {choice.host, choice.family}) {
            if (!family.isEmpty() && !families.contains(family))
                families.append(family);
        }
    }
    return families;
}

FontChoices::StandIns FontChoices::apply(QTextDocument& document) const {
    if (m_choices.isEmpty())
        return {};
    QList<Edit> edits;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            const FontCoverage::Face face =
                FaceOf(fragment.charFormat().font().resolve(document.defaultFont()));
            QList<bool> named(m_choices.size(), false);
            // The runs of letters no font holds, by their place in the fragment.
            QList<std::pair<int, int>> unheld;
            for (int start = 0, end = 0; start < text.size(); start = end) {
                const bool pair = text.at(start).isHighSurrogate() && start + 1 < text.size() &&
                                  text.at(start + 1).isLowSurrogate();
                end = start + (pair ? 2 : 1);
                const char32_t letter = pair ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1))
                                             : text.at(start).unicode();
                const bool follows = !unheld.isEmpty() && unheld.last().second == start;
                // A mark, a joiner or a variation goes with the letter before it.
                if (follows && joinsTheLetterBefore(letter)) {
                    unheld.last().second = end;
                    continue;
                }
                const qsizetype found = choiceOf(letter, face);
                if (found < 0)
                    continue;
                if (!m_choices.at(found).family.isEmpty())
                    named[found] = true;
                else if (follows)
                    unheld.last().second = end;
                else
                    unheld.append({start, end});
            }
            QTextCharFormat format = fragment.charFormat();
            if (named.contains(true)) {
                QStringList families = ownFamilies(format, document);
                for (qsizetype i = 0; i < named.size(); ++i) {
                    if (!named.at(i))
                        continue;
                    for (const QString& family : {m_choices.at(i).host, m_choices.at(i).family}) {
                        if (!family.isEmpty() && !families.contains(family))
                            families.append(family);
                    }
                }
                format.setProperty(kOwnFamilies,
                                   fragment.charFormat().property(QTextFormat::FontFamilies).toStringList());
                format.setFontFamilies(families);
                edits.append({fragment.position(), fragment.length(), format, std::nullopt});
            }
            // Without merging, the run's font draws what it lacks as empty boxes: no other font is tried.
            format.setFontStyleStrategy(
                QFont::StyleStrategy(format.fontStyleStrategy() | QFont::NoFontMerging));
            for (const auto& [start, end] : unheld) {
                const QString letters = text.mid(start, end - start);
                const QString drawn = standIns(letters);
                edits.append({fragment.position() + start, end - start, format,
                              drawn == letters ? std::nullopt : std::optional(drawn)});
            }
        }
    }
    StandIns standIns;
    QTextCursor cursor(&document);
    // One edit of the whole document: each edit on its own would lay its paragraph out again.
    cursor.beginEditBlock();
    for (const Edit& edit : edits) {
        cursor.setPosition(edit.position);
        cursor.setPosition(edit.position + edit.length, QTextCursor::KeepAnchor);
        if (edit.letters) {
            standIns.append({edit.position, cursor.selectedText()});
            cursor.insertText(*edit.letters, edit.format);
        } else {
            cursor.setCharFormat(edit.format);
        }
    }
    cursor.endEditBlock();
    return standIns;
}

QString FontChoices::PageText(QString text, int start, const StandIns& standIns) {
    for (const auto& [position, letters] : standIns) {
        const int from = std::max(position, start);
        const int to = std::min<qsizetype>(position + letters.size(), start + text.size());
        if (from < to)
            text.replace(from - start, to - from, letters.mid(from - position, to - from));
    }
    return text;
}

} // namespace brv
