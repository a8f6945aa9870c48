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

QString FontSetFile(const QString& set) {
    return qEnvironmentVariable("BRV_BENCH_FONTS", QStringLiteral("/var/cache/brv-bench-fonts")) +
           QStringLiteral("/fc-%1/fonts.conf").arg(set);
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
    QList<PageKind> kinds;
    for (const QString& set : QStringList{QString()} + FontSets())
        for (const auto& [name, html, ordinary] : pages) {
            PageKind kind{name + QStringLiteral(", ") + (set.isEmpty() ? QStringLiteral("stock fonts") : set),
                          html,
                          kServiceStyle,
                          {},
                          ordinary};
            kind.fontSet = set;
            kind.runs = kFreshHelpers;
            kinds.append(kind);
        }
    return kinds;
}

} // namespace brv::bench
