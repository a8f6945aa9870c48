#pragma once

#include "FontCoverage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextFormat>
#include <optional>
#include <utility>

class QFont;
class QTextDocument;

namespace brv {

// Which of the machine's fonts sets the letters of a page that the page's own fonts lack, known before the
// page is laid out: the page helper asks the font configuration (FontCoverage), and the window sets each run
// in the fonts it named, so that its layout never searches the machine's fonts one by one. Letters that no
// font of the machine holds are set in their run's font alone, which draws them as empty boxes without a
// search; those of a script shaped by a font's own tables are drawn as a letter the font lacks too, as the
// layout would otherwise try every font of the machine for the tables. Letters are looked up for each face
// the page sets them in: a family may hold or shape a script in its regular face and not in its bold one.
class FontChoices {
public:
    struct Choice {
        Choice() = default;
        Choice(QString family, bool color, QString letters,
               std::optional<FontCoverage::Face> face = std::nullopt, QString host = {})
            : family(std::move(family)), color(color), letters(std::move(letters)), face(face),
              host(std::move(host)) {}

        // Empty for the letters no font holds.
        QString family;
        bool color = false;
        QString letters;
        // The face of the runs it is for; none for runs of every face.
        std::optional<FontCoverage::Face> face;
        // A family the layout takes for the letters' script, set before the family that holds them, where the
        // layout sets the script in no font that holds them (FontCoverage::Holder). Empty where none is
        // needed.
        QString host;

        bool operator==(const Choice&) const = default;
    };
    // The letters the page's fonts lack, and the face each is set in.
    using Lacking = QList<std::pair<FontCoverage::Face, QString>>;

    FontChoices() = default;
    explicit FontChoices(QList<Choice> choices);

    // The fonts that hold the letters, as the font configuration names them for the document's own font.
    static FontChoices Find(const Lacking& letters, const QString& family);
    // The face the layout asks for to set a run in the font.
    static FontCoverage::Face FaceOf(const QFont& font);

    const QList<Choice>& choices() const { return m_choices; }
    bool isEmpty() const { return m_choices.isEmpty(); }
    // The families named for some letters, with those named to take their script, and those whose letters
    // are pictures in colour.
    QStringList families() const;
    bool inColor(char32_t letter) const { return m_colorLetters.contains(letter); }
    // The place in choices() of the choice that holds the letter in a run of the face, or -1 where the run's
    // own fonts hold it.
    qsizetype choiceOf(char32_t letter, FontCoverage::Face face) const {
        return m_chosenInFace.value({letter, face}, m_chosen.value(letter, -1));
    }
    // The same for a choice that names a family: -1 for the letters no font holds too.
    qsizetype namedChoiceOf(char32_t letter, FontCoverage::Face face) const {
        const qsizetype choice = choiceOf(letter, face);
        return choice >= 0 && !m_choices.at(choice).family.isEmpty() ? choice : -1;
    }

    // The property of a run's format that keeps the families the page set it in, where the run is set in
    // others too: none when the page named none.
    static constexpr int kOwnFamilies = QTextFormat::UserProperty + 1;

    // The page's own letters where the document draws others in their place, by their place.
    using StandIns = QList<std::pair<int, QString>>;

    // Sets each run with letters of a family named here in its own fonts and then that family, and the
    // letters no font holds in their run's font alone. The document's text keeps its length; the letters
    // drawn as others are returned, for copying the text as the page has it.
    StandIns apply(QTextDocument& document) const;
    // The document's text from `start` as the page has it.
    static QString PageText(QString text, int start, const StandIns& standIns);

    bool operator==(const FontChoices& other) const { return m_choices == other.m_choices; }

private:
    QList<Choice> m_choices;
    // The choice of each letter, by its place in m_choices: for runs of every face, and of one face.
    QHash<char32_t, qsizetype> m_chosen;
    QHash<std::pair<char32_t, FontCoverage::Face>, qsizetype> m_chosenInFace;
    QSet<char32_t> m_colorLetters;
};

} // namespace brv
