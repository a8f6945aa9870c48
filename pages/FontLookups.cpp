#include "FontLookups.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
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

// Letters every font has, what is not drawn as a letter (a picture's place, a break, a mark of format), and
// what goes with the letter before it (a mark, a variation): set in that letter's font.
bool drawnByAnyFont(char32_t letter) {
    if (letter < 0x80)
        return true;
    switch (QChar::category(letter)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return letter == QChar::ObjectReplacementCharacter;
    }
}

} // namespace

FontLookups::FontLookups(const QTextDocument& document, const FontChoices& choices,
                         const QPaintDevice* device) {
    // By the font and the families after its own, which QFont::key() leaves out.
    QHash<QString, qsizetype> runs;
    QSet<QString> own;
    // The letters in colour by the size and style they are drawn at.
    QHash<QString, QSet<char32_t>> colored;
    const QStringList named = choices.families();
    QSet<QString> namedKeys;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QFont font = fontOf(fragment.charFormat(), device);
            const QString key = font.key() + QLatin1Char('\n') + font.families().join(QLatin1Char(','));
            auto found = runs.constFind(key);
            if (found == runs.cend()) {
                found = runs.insert(key, m_runs.size());
                m_runs.append({font, {}});
                own.insert(ownFont(font, fragment.charFormat(), document).key());
                // The fonts named for its letters, each loaded in the run's style.
                for (const QString& family : font.families().mid(1)) {
                    if (!named.contains(family))
                        continue;
                    QFont fallback = font;
                    fallback.setFamilies({family});
                    if (!namedKeys.contains(fallback.key())) {
                        namedKeys.insert(fallback.key());
                        m_named.append(fallback);
                    }
                }
            }
            Run& run = m_runs[*found];
            for (const char32_t letter : fragment.text().toUcs4()) {
                if (drawnByAnyFont(letter) || run.letters.contains(letter))
                    continue;
                run.letters.insert(letter);
                if (choices.inColor(letter))
                    colored[font.key()].insert(letter);
            }
        }
    }
    for (const QSet<char32_t>& letters : std::as_const(colored))
        m_colorLetters += letters.size();
    m_newFonts = own.size() - (own.contains(document.defaultFont().key()) ? 1 : 0);
}

QString FontLookups::lacking() const {
    // In order, so that the same page gives the same letters in every process.
    QList<char32_t> sorted(m_lacking.cbegin(), m_lacking.cend());
    std::sort(sorted.begin(), sorted.end());
    return QString::fromUcs4(sorted.constData(), sorted.size());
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
                    m_lacking.insert(letter);
            }
            m_held.append(own);
        }
        return true;
    }
    if (m_nextNamed < m_named.size()) {
        const qsizetype end = std::min(m_named.size(), m_nextNamed + kFontsAStep);
        for (; m_nextNamed < end; ++m_nextNamed)
            m_held.append(QRawFont::fromFont(m_named.at(m_nextNamed)));
        return true;
    }
    return false;
}

} // namespace brv
