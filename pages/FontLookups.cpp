#include "FontLookups.h"

#include <QHash>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace brv {

namespace {

// Fonts loaded in one step: each takes a fraction of a millisecond, or a few on a cold cache.
constexpr qsizetype kFontsAStep = 8;

// The font the layout sets a fragment in, as it measures it.
QFont fontOf(const QTextCharFormat& format, const QPaintDevice* device) {
    QFont font = device ? QFont(format.font(), device) : format.font();
    const QTextCharFormat::VerticalAlignment align = format.verticalAlignment();
    if (align == QTextCharFormat::AlignSuperScript || align == QTextCharFormat::AlignSubScript) {
        if (font.pointSize() != -1)
            font.setPointSize(font.pointSize() * 2 / 3);
        else
            font.setPixelSize(font.pixelSize() * 2 / 3);
    }
    return font;
}

// The font the page set the run in, before any named for its letters.
QFont ownFont(QFont font, const QTextCharFormat& format, const QTextDocument& document) {
    if (format.hasProperty(FontChoices::kOwnFamilies)) {
        const QStringList families = format.property(FontChoices::kOwnFamilies).toStringList();
        font.setFamilies(families.isEmpty() ? QStringList{document.defaultFont().family()} : families);
    }
    return font;
}

// Letters every font has, and what is not drawn as a letter (a picture's place, a break, a mark of format). A
// mark is looked up as a letter: where the font of the letter before it lacks the mark, the layout draws it
// from the first font that holds it, as any other letter. A code point no version of Unicode has assigned
// yet is a letter like any other: a font may hold it, and where none does, the layout would search every font
// of the machine for it.
bool drawnByAnyFont(char32_t letter) {
    if (letter < 0x80)
        return true;
    switch (QChar::category(letter)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return letter == QChar::ObjectReplacementCharacter;
    }
}

// The pictures in colour of a run's text: each cluster of letters drawn as one picture (a flag of two
// regional indicators, a hand and its skin tone, people joined into a family, a keycap) of which a letter is
// in colour, each once, and how many places they take.
void countPictures(const QString& text, const FontChoices& choices, QSet<QString>& pictures,
                   qsizetype& places) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = clusters.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QString cluster = text.sliced(start, end - start);
        const QList<uint> letters = cluster.toUcs4();
        if (std::any_of(letters.cbegin(), letters.cend(),
                        [&](uint letter) { return choices.inColor(letter); })) {
            pictures.insert(cluster);
            ++places;
        }
        start = end;
    }
}

} // namespace

FontLookups::FontLookups(const QTextDocument& document, const FontChoices& choices,
                         const QPaintDevice* device) {
    // By the font and the families after its own, which QFont::key() leaves out.
    QHash<QString, qsizetype> runs;
    // The runs by the format of the document's fragments: a page of many fragments has few formats.
    QHash<int, qsizetype> formats;
    QSet<QString> own;
    // The pictures in colour by the size and style they are drawn at.
    QHash<QString, QSet<QString>> pictures;
    const QStringList named = choices.families();
    QSet<QString> namedKeys;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            auto format = formats.constFind(fragment.charFormatIndex());
            if (format == formats.cend()) {
                const QFont font = fontOf(fragment.charFormat(), device);
                const QString key = font.key() + QLatin1Char('\n') + font.families().join(QLatin1Char(','));
                auto found = runs.constFind(key);
                if (found == runs.cend()) {
                    found = runs.insert(key, m_runs.size());
                    Run run;
                    run.font = font;
                    run.face = FontChoices::FaceOf(font);
                    own.insert(ownFont(font, fragment.charFormat(), document).key());
                    // The fonts named for its letters, each in the run's style.
                    for (const QString& family : font.families().mid(1)) {
                        if (!named.contains(family))
                            continue;
                        run.named = true;
                        m_namedFamilies.insert(family);
                        QFont fallback = font;
                        fallback.setFamilies({family});
                        namedKeys.insert(fallback.key());
                    }
                    m_runs.append(run);
                }
                format = formats.insert(fragment.charFormatIndex(), *found);
            }
            Run& run = m_runs[*format];
            const QString text = fragment.text();
            bool colored = false;
            // The named font the letter before was drawn from, by its place in the choices; -1 for the run's
            // own. A mark of format goes with the letter before it.
            qsizetype drawnFrom = -1;
            for (const char32_t letter : text.toUcs4()) {
                colored = colored || choices.inColor(letter);
                if (letter < 0x80) {
                    drawnFrom = -1;
                } else if (run.named && !drawnByAnyFont(letter)) {
                    const qsizetype from = choices.namedChoiceOf(letter, run.face);
                    m_fallbackPlaces += from >= 0 && from != drawnFrom ? 1 : 0;
                    drawnFrom = from;
                }
                if (drawnByAnyFont(letter) || run.letters.contains(letter))
                    continue;
                run.letters.insert(letter);
                const std::pair<int, qsizetype> held(QChar::script(letter),
                                                     choices.choiceOf(letter, run.face));
                if (!run.sampled.contains(held)) {
                    run.sampled.insert(held);
                    run.sample += QString::fromUcs4(&letter, 1);
                }
            }
            if (colored)
                countPictures(text, choices, pictures[run.font.key()], m_colorPlaces);
        }
    }
    for (const QSet<QString>& drawn : std::as_const(pictures))
        m_colorPictures += drawn.size();
    m_newFonts = own.size() - (own.contains(document.defaultFont().key()) ? 1 : 0);
    m_namedFonts = namedKeys.size();
}

namespace {

// In order, so that the same page gives the same letters in every process.
QString inOrder(const QSet<char32_t>& letters) {
    QList<char32_t> sorted(letters.cbegin(), letters.cend());
    std::sort(sorted.begin(), sorted.end());
    return QString::fromUcs4(sorted.constData(), sorted.size());
}

} // namespace

FontChoices::Lacking FontLookups::lackingInFaces() const {
    FontChoices::Lacking lacking;
    for (auto it = m_lacking.cbegin(); it != m_lacking.cend(); ++it)
        lacking.append({it.key(), inOrder(it.value())});
    return lacking;
}

bool FontLookups::next() {
    if (m_nextRun < m_runs.size()) {
        const qsizetype end = std::min(m_runs.size(), m_nextRun + kFontsAStep);
        for (; m_nextRun < end; ++m_nextRun) {
            const Run& run = m_runs.at(m_nextRun);
            const QRawFont own = QRawFont::fromFont(run.font);
            for (const char32_t letter : run.letters) {
                // Some scripts the layout shapes by a font's own tables for them, and takes no font without
                // those: the font configuration tells which fonts have them.
                if (!own.supportsCharacter(letter) || QChar::script(letter) >= QChar::Script_Syriac)
                    m_lacking[run.face].insert(letter);
            }
            m_held.append(own);
        }
        return true;
    }
    // A run set in fonts named for its letters has a letter of each script for each font that holds them set
    // once in its fonts, after one of its own font's: that finds the font for each script the layout sets
    // them in. A named font loaded apart is not the one the layout finds through the run's fonts for a
    // script, and would be looked up for nothing.
    for (; m_nextNamed < m_runs.size(); ++m_nextNamed) {
        const Run& run = m_runs.at(m_nextNamed);
        if (!run.named)
            continue;
        QTextLayout layout(QStringLiteral("a ") + run.sample, run.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        ++m_nextNamed;
        return true;
    }
    return false;
}

} // namespace brv
