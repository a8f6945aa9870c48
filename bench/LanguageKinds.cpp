#include "LanguageKinds.h"

#include "LanguagePages.h"

namespace brv::bench {

namespace {

// As the service dresses its pages.
const QString kServiceStyle =
    "body { font-family: Arial, sans-serif; font-size: 10pt }\nh2 { color: #004080 }\n";

// A verdict that is the same every run is the same from eight helpers.
constexpr int kFreshHelpers = 8;

} // namespace

QList<PageKind> LanguageKinds() {
    const QList<std::pair<QString, QString>> pages{
        {QStringLiteral("a welcome in 5 languages"), test::Welcome(5)},
        {QStringLiteral("a welcome in 10 languages"), test::Welcome(10)},
        {QStringLiteral("a welcome in 12 languages"), test::Welcome(12)},
        {QStringLiteral("the Hindi invitation"), test::HindiInvitation()},
    };
    QList<PageKind> kinds;
    for (const bool scriptFonts : {false, true})
        for (const auto& [name, html] : pages) {
            PageKind kind{name + (scriptFonts ? QStringLiteral(", with its scripts' fonts")
                                              : QStringLiteral(", stock fonts")),
                          html,
                          kServiceStyle,
                          {},
                          true};
            kind.scriptFonts = scriptFonts;
            kind.runs = kFreshHelpers;
            kinds.append(kind);
        }
    return kinds;
}

} // namespace brv::bench
