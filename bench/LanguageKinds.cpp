#include "LanguageKinds.h"

#include "HostilePages.h"
#include "LanguagePages.h"

namespace brv::bench {

namespace {

// As the service dresses its pages.
const QString kServiceStyle =
    "body { font-family: Arial, sans-serif; font-size: 10pt }\nh2 { color: #004080 }\n";

// A verdict that is the same every run is the same from eight helpers.
constexpr int kFreshHelpers = 8;

} // namespace

QStringList FontSets() {
    return {QStringLiteral("scripts"), QStringLiteral("rich"), QStringLiteral("noto"),
            QStringLiteral("richnoto"), QStringLiteral("big")};
}

QList<PageKind> LanguageKinds() {
    QList<std::tuple<QString, QString, bool>> pages{
        {QStringLiteral("a welcome in 5 languages"), test::Welcome(5), true},
        {QStringLiteral("a welcome in 10 languages"), test::Welcome(10), true},
        {QStringLiteral("a welcome in 12 languages"), test::Welcome(12), true},
        {QStringLiteral("the Hindi invitation"), test::HindiInvitation(), true},
        {QStringLiteral("an invitation with emoji"), test::EmojiInvitation(), true},
        {QStringLiteral("a page in Sinhala"), test::SinhalaPage(), true},
    };
    for (const auto& [script, html] : test::ScriptInvitations())
        pages.append({QStringLiteral("an invitation in ") + script, html, true});
    const test::HostilePage fonts = test::HostilePages().at(test::HostilePages().size() - 2);
    pages.append({QString::fromUtf8(fonts.kind), fonts.html, false});
    // Shown or refused, but the same every run; the invitation in fourteen languages shows where the fonts
    // for its scripts are few, and may be refused on the desktops of some 500 families.
    const QString fourteen = QStringLiteral("an invitation in 14 languages and five styles");
    for (const auto& [name, html] : test::LettersSetApart())
        pages.append({name, html, name == fourteen});
    // A greeting in any one script shows, and in 10 and 20 scripts where the fonts are few, each script in a
    // font of its own; marks and keycaps drawn from other fonts may be refused.
    for (const auto& [name, html] : test::LettersFromOtherFonts())
        pages.append(
            {name, html, !name.contains(QStringLiteral("mark")) && !name.contains(QStringLiteral("keycap"))});
    const QStringList manyFamilies{QStringLiteral("richnoto"), QStringLiteral("big")};
    QList<PageKind> kinds;
    for (const QString& set : QStringList{QString()} + FontSets())
        for (const auto& [name, html, ordinary] : pages) {
            PageKind kind{name + QStringLiteral(", ") + (set.isEmpty() ? QStringLiteral("stock fonts") : set),
                          html,
                          kServiceStyle,
                          {},
                          ordinary &&
                              !((name == fourteen || name.startsWith(QStringLiteral("greetings in"))) &&
                                manyFamilies.contains(set))};
            kind.fontSet = set;
            kind.runs = kFreshHelpers;
            kinds.append(kind);
        }
    return kinds;
}

} // namespace brv::bench
