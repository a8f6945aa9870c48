#include "FontLookups.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace brv {

namespace {

// Fonts loaded in one step: each takes a fraction of a millisecond, or a few on a cold cache.
constexpr qsizetype kFontsAStep = 8;
// The machine's fonts loaded in one step ahead of a search that goes through all of them: a millisecond or
// two each.
constexpr qsizetype kMachineFontsAStep = 4;
// The letters a search lays out, and its font's letters are checked for, of one script in one font: a few
// are enough to find the font the layout will find.
constexpr qsizetype kMostLetters = 64;
// A search for a script that some font of the machine has goes through a few at most: the machine's font
// configuration puts those that have it first. So does one for a script whose letters the layout takes from
// any font that has them: it loads the fonts it tries, but does not read their tables.
constexpr qint64 kFewFontsSearched = 8;

// The scripts the layout shapes by a font's own tables for them: it takes no font without those, and a
// search goes on through every font of the machine, reading each one's tables, until one has them.
bool shapedByTables(int script) {
    return (script >= QChar::Script_Syriac && script <= QChar::Script_Sinhala) ||
           script == QChar::Script_Khmer || script == QChar::Script_Nko;
}

// The machine's writing systems a script is written in; none known for the rest.
QList<QFontDatabase::WritingSystem> writingSystemsOf(int script) {
    using W = QFontDatabase;
    switch (script) {
    case QChar::Script_Greek:
        return {W::Greek};
    case QChar::Script_Cyrillic:
        return {W::Cyrillic};
    case QChar::Script_Armenian:
        return {W::Armenian};
    case QChar::Script_Hebrew:
        return {W::Hebrew};
    case QChar::Script_Arabic:
        return {W::Arabic};
    case QChar::Script_Syriac:
        return {W::Syriac};
    case QChar::Script_Thaana:
        return {W::Thaana};
    case QChar::Script_Devanagari:
        return {W::Devanagari};
    case QChar::Script_Bengali:
        return {W::Bengali};
    case QChar::Script_Gurmukhi:
        return {W::Gurmukhi};
    case QChar::Script_Gujarati:
        return {W::Gujarati};
    case QChar::Script_Oriya:
        return {W::Oriya};
    case QChar::Script_Tamil:
        return {W::Tamil};
    case QChar::Script_Telugu:
        return {W::Telugu};
    case QChar::Script_Kannada:
        return {W::Kannada};
    case QChar::Script_Malayalam:
        return {W::Malayalam};
    case QChar::Script_Sinhala:
        return {W::Sinhala};
    case QChar::Script_Thai:
        return {W::Thai};
    case QChar::Script_Lao:
        return {W::Lao};
    case QChar::Script_Tibetan:
        return {W::Tibetan};
    case QChar::Script_Myanmar:
        return {W::Myanmar};
    case QChar::Script_Georgian:
        return {W::Georgian};
    case QChar::Script_Khmer:
        return {W::Khmer};
    case QChar::Script_Han:
        return {W::SimplifiedChinese, W::TraditionalChinese, W::Japanese, W::Korean};
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return {W::Japanese};
    case QChar::Script_Hangul:
        return {W::Korean};
    case QChar::Script_Ogham:
        return {W::Ogham};
    case QChar::Script_Runic:
        return {W::Runic};
    case QChar::Script_Nko:
        return {W::Nko};
    default:
        return {};
    }
}

// How many fonts a search for letters of the script goes through on this machine.
qint64 searchedFor(int script) {
    const QList<QFontDatabase::WritingSystem> systems = writingSystemsOf(script);
    const bool some = std::any_of(systems.cbegin(), systems.cend(), [](QFontDatabase::WritingSystem system) {
        return !QFontDatabase::families(system).isEmpty();
    });
    if (some || !shapedByTables(script))
        return kFewFontsSearched;
    return std::max<qint64>(kFewFontsSearched, QFontDatabase::families().size());
}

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

} // namespace

FontLookups::FontLookups(const QTextDocument& document, const QPaintDevice* device) {
    QHash<QString, qsizetype> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QFont font = fontOf(fragment.charFormat(), device);
            const QString key = font.key();
            auto found = runs.constFind(key);
            if (found == runs.cend()) {
                found = runs.insert(key, m_runs.size());
                m_runs.append({font, {}});
            }
            Run& run = m_runs[*found];
            for (const char32_t letter : fragment.text().toUcs4()) {
                // The layout sets the letters of these in the font's own face.
                const int script = QChar::script(letter);
                if (script <= QChar::Script_Latin)
                    continue;
                QString& ofScript = run.letters[script];
                const QString one = QString::fromUcs4(&letter, 1);
                if (ofScript.size() < kMostLetters && !ofScript.contains(one))
                    ofScript += one;
            }
        }
    }
    m_newFonts = runs.size() - (runs.contains(document.defaultFont().key()) ? 1 : 0);
}

void FontLookups::lookUp(const Run& run) {
    const QRawFont own = QRawFont::fromFont(run.font);
    for (auto it = run.letters.cbegin(); it != run.letters.cend(); ++it) {
        const QList<uint> letters = it->toUcs4();
        if (std::all_of(letters.cbegin(), letters.cend(),
                        [&](uint letter) { return own.supportsCharacter(letter); }))
            continue;
        m_searches.append({run.font, *it});
        auto searched = m_searchedFor.constFind(it.key());
        if (searched == m_searchedFor.cend())
            searched = m_searchedFor.insert(it.key(), searchedFor(it.key()));
        m_fontsSearched += *searched;
        // A search through every font of the machine loads each in the font's weight and style; loaded
        // ahead and held, the search finds their files read.
        const QString style =
            QStringLiteral("%1 %2 %3").arg(run.font.weight()).arg(run.font.style()).arg(run.font.stretch());
        if (*searched > kFewFontsSearched && !m_stylesSearched.contains(style)) {
            m_stylesSearched.insert(style);
            for (const QString& family : QFontDatabase::families()) {
                QFont font = run.font;
                font.setFamilies({family});
                m_machineFonts.append(font);
            }
        }
    }
}

bool FontLookups::next() {
    if (m_nextRun < m_runs.size()) {
        const qsizetype end = std::min(m_runs.size(), m_nextRun + kFontsAStep);
        for (; m_nextRun < end; ++m_nextRun)
            lookUp(m_runs.at(m_nextRun));
        return true;
    }
    if (m_nextMachineFont < m_machineFonts.size()) {
        const qsizetype end = std::min(m_machineFonts.size(), m_nextMachineFont + kMachineFontsAStep);
        for (; m_nextMachineFont < end; ++m_nextMachineFont)
            m_heldFonts.append(QRawFont::fromFont(m_machineFonts.at(m_nextMachineFont)));
        return true;
    }
    if (m_nextSearch < m_searches.size()) {
        const Search& search = m_searches.at(m_nextSearch++);
        QTextLayout layout(search.letters, search.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return true;
    }
    return false;
}

} // namespace brv
