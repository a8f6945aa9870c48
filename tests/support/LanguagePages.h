#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <tuple>

namespace brv::test {

// Ordinary pages in other languages and scripts, as a channel sends them: most machines have no font for
// some of their scripts.

// The font configuration of a font set a program sees with FONTCONFIG_FILE, as a desktop with those fonts
// would: "scripts" (a font for each script of these pages, made by tests/support/script-fonts.sh, which
// install-deps.sh runs), "free" (the same and GNU FreeFont, made by the same script), and the page hold
// bench's sets of desktops with many fonts (bench/setup.sh). They are in BRV_BENCH_FONTS,
// /var/cache/brv-bench-fonts when unset.
inline QString FontSetFile(const QString& set) {
    return qEnvironmentVariable("BRV_BENCH_FONTS", QStringLiteral("/var/cache/brv-bench-fonts")) +
           QStringLiteral("/fc-%1/fonts.conf").arg(set);
}

// An invitation in Hindi of some 240 characters: a title, a date, two sentences and a place.
inline QString HindiInvitation() {
    return QString::fromUtf8("<h2>हमारे नए चैनल का उद्घाटन</h2>"
                             "<p><b>रविवार, 15 मार्च 2026, शाम 5 बजे</b></p>"
                             "<p>आप सपरिवार सादर आमंत्रित हैं। हमारी यात्राओं की तस्वीरें और वीडियो पहली बार एक साथ "
                             "दिखाए जाएँगे, उसके बाद चाय और मिठाई होगी।</p>"
                             "<p><i>स्थान: सामुदायिक भवन, गांधी नगर, जयपुर (रेलवे स्टेशन के पास)</i></p>");
}

// An invitation of some 300 characters with emoji and symbols among its words: faces, a family joined of
// several, skin tones, a flag, arrows and stars.
inline QString EmojiInvitation() {
    return QString::fromUtf8(
        "<h2>🎉 Our new channel opens! 🎉</h2>"
        "<p><b>Sunday, 15 March 2026 ☀️ 5 pm</b></p>"
        "<p>Come and see our travels 🚂 ✈️ 🏔️ 🌊 in pictures 📷 and films 🎬 for the "
        "first time. "
        "Bring the whole family 👨‍👩‍👧‍👦 and friends 👋🏽 👍🏿 — tea ☕ and cake "
        "🍰 after.</p>"
        "<p><i>Where: the community hall 🏛️ → next to the station 🚉 🇬🇧 ★★★★☆</i> "
        "😀😂🥳❤️</p>");
}

// A page of two paragraphs in Sinhala, a script few machines have a font for.
inline QString SinhalaPage() {
    return QString::fromUtf8(
        "<h2>අපගේ නව නාලිකාව</h2>"
        "<p>ඔබ සැමට අපගේ නව නාලිකාවට සාදරයෙන් පිළිගනිමු. සෑම සතියකම නව ඡායාරූප.</p>"
        "<p><b>ඉරිදා, මාර්තු 15, සවස 5ට</b> ප්‍රජා "
        "ශාලාවේදී.</p>");
}

// Invitations of some 300-400 characters in fifteen scripts, by the script's name: a title, a date in bold,
// two sentences said over and a place in italics.
inline QList<std::pair<QString, QString>> ScriptInvitations() {
    static const QList<std::tuple<const char*, const char*, const char*>> scripts{
        {"Arabic", "افتتاح قناتنا الجديدة",
         "يسعدنا دعوتكم لمشاهدة صور رحلاتنا وأفلامنا لأول مرة معًا، ثم الشاي والحلوى."},
        {"Hebrew", "פתיחת הערוץ החדש שלנו",
         "אנו שמחים להזמין אתכם לראות את תמונות הטיולים והסרטים שלנו בפעם הראשונה."},
        {"Thai", "เปิดช่องใหม่ของเรา", "ขอเชิญทุกท่านมาชมภาพถ่ายและวิดีโอการเดินทางของเราเป็นครั้งแรก แล้วดื่มชาด้วยกัน"},
        {"Lao", "ເປີດຊ່ອງໃໝ່ຂອງພວກເຮົາ", "ຂໍເຊີນທຸກທ່ານມາເບິ່ງຮູບພາບ ແລະ ວິດີໂອການເດີນທາງຂອງພວກເຮົາເປັນຄັ້ງທຳອິດ"},
        {"Chinese", "我们的新频道开幕", "诚邀您与家人一起首次观看我们旅行的照片和影片，之后有茶和点心。"},
        {"Japanese", "新しいチャンネルの開設",
         "旅の写真と映像を初めて皆さまにお見せします。その後、お茶とお菓子をご用意しています。"},
        {"Korean", "새 채널 개설",
         "우리 여행의 사진과 영상을 처음으로 함께 보실 수 있도록 여러분을 초대합니다. 차와 과자도 있습니다."},
        {"emoji", "🎉 Opening 🎉",
         "Photos 📷 films 🎬 travels 🚂 ✈️ 🏔️ 🌊 family 👨‍👩‍👧‍👦 friends 👋🏽 👍🏿 tea ☕ "
         "cake "
         "🍰 "
         "😀😂🥳❤️"},
        {"Myanmar", "ကျွန်ုပ်တို့၏ ချန်နယ်အသစ်", "ကျွန်ုပ်တို့၏ ခရီးသွားဓာတ်ပုံများနှင့် ဗီဒီယိုများကို ပထမဆုံးအကြိမ် ကြည့်ရှုရန် ဖိတ်ကြားအပ်ပါသည်။"},
        {"Tibetan", "ང་ཚོའི་བརྙན་ལམ་གསར་པ།", "ང་ཚོའི་འགྲུལ་བཞུད་ཀྱི་པར་དང་བརྙན་འཕྲིན་ཐེངས་དང་པོ་ལྟ་བར་གདན་ཞུ་ཞུ་རྒྱུ་ཡིན།"},
        {"Ethiopic", "የአዲሱ ቻናላችን መክፈቻ", "የጉዞአችንን ፎቶዎችና ቪዲዮዎች ለመጀመሪያ ጊዜ እንድትመለከቱ በአክብሮት ተጋብዘዋል።"},
        {"Sinhala", "අපගේ නව නාලිකාව", "අපගේ සංචාරවල ඡායාරූප සහ වීඩියෝ පළමු වරට නැරඹීමට ඔබ සැමට ආරාධනා කරමු."},
        {"Khmer", "ការបើកឆានែលថ្មីរបស់យើង", "សូមអញ្ជើញមកទស្សនារូបថត និងវីដេអូនៃការធ្វើដំណើររបស់យើងជាលើកដំបូង។"},
        {"Hindi", "हमारे नए चैनल का उद्घाटन",
         "हमारी यात्राओं की तस्वीरें और वीडियो पहली बार एक साथ दिखाए जाएँगे, उसके बाद चाय होगी।"},
        {"mixed", "Welcome · स्वागत · 欢迎 · ยินดีต้อนรับ",
         "مرحبًا ברוכים הבאים 환영합니다 ようこそ ស្វាគមន៍ ආයුබෝවන් 🎉 Добро пожаловать"},
    };
    QList<std::pair<QString, QString>> pages;
    for (const auto& [script, title, sentence] : scripts) {
        const QString said = QString::fromUtf8(sentence);
        pages.append({QString::fromLatin1(script),
                      QStringLiteral("<h2>%1</h2><p><b>15.03.2026, 17:00</b></p><p>%2 %2</p><p>%2</p>"
                                     "<p><i>%1</i></p>")
                          .arg(QString::fromUtf8(title), said)});
    }
    return pages;
}

// A welcome to a channel in so many languages (at most 12), each language's name in bold in its own script.
inline QString Welcome(int languages) {
    static const QList<std::pair<const char*, const char*>> welcomes{
        {"English", "Welcome to my channel! New pictures every week."},
        {"Español", "¡Bienvenidos a mi canal! Fotos nuevas cada semana."},
        {"हिन्दी", "मेरे चैनल में आपका स्वागत है! हर हफ़्ते नई तस्वीरें।"},
        {"العربية", "مرحبًا بكم في قناتي! صور جديدة كل أسبوع."},
        {"中文", "欢迎来到我的频道！每周都有新照片。"},
        {"Русский", "Добро пожаловать на мой канал! Новые фото каждую неделю."},
        {"Ελληνικά", "Καλώς ήρθατε στο κανάλι μου! Νέες φωτογραφίες κάθε εβδομάδα."},
        {"עברית", "ברוכים הבאים לערוץ שלי! תמונות חדשות בכל שבוע."},
        {"日本語", "私のチャンネルへようこそ！毎週新しい写真を載せます。"},
        {"ไทย", "ยินดีต้อนรับสู่ช่องของฉัน! มีรูปใหม่ทุกสัปดาห์"},
        {"বাংলা", "আমার চ্যানেলে আপনাকে স্বাগতম! প্রতি সপ্তাহে নতুন ছবি।"},
        {"한국어", "제 채널에 오신 것을 환영합니다! 매주 새 사진이 올라옵니다."},
    };
    QString page = QStringLiteral("<h2>Welcome</h2>");
    for (const auto& [language, welcome] : welcomes.first(std::min<qsizetype>(languages, welcomes.size())))
        page += QStringLiteral("<p><b>%1</b>: %2</p>")
                    .arg(QString::fromUtf8(language), QString::fromUtf8(welcome));
    return page;
}

// A greeting in each of 31 scripts, by the script's name, as one line of a page: the scripts the machine's
// fonts may hold, Thaana (Dhivehi) and the others shaped by a font's own tables among them.
inline QList<std::pair<QString, QString>> ScriptGreetings() {
    static const QList<std::pair<const char*, const char*>> greetings{
        {"Latin", "Welcome"},         {"Greek", "Καλώς ήρθατε"},    {"Cyrillic", "Добро пожаловать"},
        {"Armenian", "Բարի գալուստ"}, {"Georgian", "მოგესალმებით"}, {"Hebrew", "ברוכים הבאים"},
        {"Arabic", "أهلاً وسهلاً"},     {"Syriac", "ܫܠܡܐ ܥܠܝܟܘܢ"},    {"Thaana", "މަރުޙަބާ ދިވެހިރާއްޖެއަށް"},
        {"Devanagari", "स्वागत है"},    {"Bengali", "স্বাগতম"},        {"Gurmukhi", "ਜੀ ਆਇਆਂ ਨੂੰ"},
        {"Gujarati", "સ્વાગત છે"},      {"Oriya", "ସ୍ୱାଗତ"},           {"Tamil", "வரவேற்கிறோம்"},
        {"Telugu", "స్వాగతం"},          {"Kannada", "ಸ್ವಾಗತ"},         {"Malayalam", "സ്വാഗതം"},
        {"Sinhala", "ආයුබෝවන්"},        {"Thai", "ยินดีต้อนรับ"},         {"Lao", "ຍິນດີຕ້ອນຮັບ"},
        {"Tibetan", "བྱོན་པ་ལེགས་སོ།"},   {"Myanmar", "ကြိုဆိုပါတယ်"},       {"Khmer", "ស្វាគមន៍"},
        {"Ethiopic", "እንኳን ደህና መጡ"},  {"Cherokee", "ᎣᏏᏲ"},          {"Mongolian", "ᠰᠠᠶᠢᠨ ᠪᠠᠶᠢᠨ᠎ᠠ ᠤᠤ"},
        {"Han", "欢迎光临"},          {"Japanese", "ようこそ"},     {"Hangul", "환영합니다"},
        {"N'Ko", "ߌ ߣߌ ߛߐ߲ߜߐ߫"},
    };
    QList<std::pair<QString, QString>> lines;
    for (const auto& [script, greeting] : greetings)
        lines.append({QString::fromLatin1(script), QString::fromUtf8(greeting)});
    return lines;
}

// A page of one line: a greeting in English and in the script.
inline QString GreetingIn(const QString& greeting) {
    return QStringLiteral("<p>Hello, %1!</p>").arg(greeting);
}

// A page of a greeting as a heading, then in bold, in italics, in both and plain: the layout sets each in a
// face of its own.
inline QString GreetingInStyles(const QString& greeting) {
    return QStringLiteral("<h2>%1</h2><p><b>%1</b> <i>%1</i> <b><i>%1</i></b> %1</p>").arg(greeting);
}

// A page of greetings in the first `scripts` scripts from Thaana on, and then those before it, a line each.
inline QString GreetingsInScripts(int scripts) {
    QList<std::pair<QString, QString>> greetings = ScriptGreetings();
    const qsizetype thaana = 8;
    greetings = greetings.mid(thaana) + greetings.first(thaana);
    QString page;
    for (const auto& [script, greeting] : greetings.first(std::min<qsizetype>(scripts, greetings.size())))
        page += QStringLiteral("<p><b>%1</b>: %2</p>").arg(script, greeting);
    return page;
}

// A paragraph of every combining mark Unicode has, each after a letter, in words of eight: most desktops hold
// many of them only in fonts other than the letter's.
inline QString MarksAfterLetters() {
    QString text;
    int marks = 0;
    for (char32_t mark = 0x300; mark <= QChar::LastValidCodePoint; ++mark) {
        const QChar::Category category = QChar::category(mark);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            continue;
        if (marks > 0 && marks % 8 == 0)
            text += QLatin1Char(' ');
        text += QLatin1Char("aeiou"[marks % 5]) + QString::fromUcs4(&mark, 1);
        ++marks;
    }
    return QStringLiteral("<p>") + text + QStringLiteral("</p>");
}

// A paragraph of `count` keycaps, a digit, # or * with the sign for a picture and the keycap around it,
// between spaces: a colour font draws each as a picture.
inline QString Keycaps(int count) {
    static const QLatin1StringView keys("0123456789#*");
    QStringList keycaps;
    for (int i = 0; i < count; ++i)
        keycaps.append(QChar(keys.at(i % keys.size())) + QString::fromUcs4(U"\uFE0F\u20E3", 2));
    return QStringLiteral("<p>") + keycaps.join(QLatin1Char(' ')) + QStringLiteral("</p>");
}

// Letters no font holds and pictures in colour, in the numbers a page may hold them: each is set or drawn
// apart from the words around it.

// Runs of letters set apart, separated by spaces: `count` runs of the letters from `first` on, each
// `length` letters long, taken in turn from `letters` of them.
inline QString RunsOf(char32_t first, int letters, int count, int length = 1) {
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        for (int j = 0; j < length; ++j) {
            const char32_t letter = first + char32_t((i * length + j) % letters);
            text += QString::fromUcs4(&letter, 1);
        }
    }
    return text;
}

// A paragraph of `words` words of private-use letters, which no font of an ordinary desktop holds.
inline QString PrivateUseWords(int words) {
    return QStringLiteral("<p>") + RunsOf(0xE000, 2000, words, 4) + QStringLiteral("</p>");
}

// A paragraph of `count` emoji between spaces, of 224 pictures of food, plants, animals and things, none of
// which the stock fonts hold.
inline QString EmojiParagraph(int count) {
    return QStringLiteral("<p>") + RunsOf(0x1F330, 224, count, 1) + QStringLiteral("</p>");
}

// The two letters of a country's code as the pair of regional indicators that a colour font draws as its
// flag.
inline QString Flag(QLatin1StringView code) {
    const char32_t letters[] = {char32_t(0x1F1E6 + (code.at(0).unicode() - 'A')),
                                char32_t(0x1F1E6 + (code.at(1).unicode() - 'A'))};
    return QString::fromUcs4(letters, 2);
}

// A paragraph of the flags of every country and territory that has one, 258, between spaces.
inline QString CountryFlags() {
    static const QLatin1StringView codes(
        "ACADAEAFAGAIALAMAOAQARASATAUAWAXAZBABBBDBEBFBGBHBIBJBLBMBNBOBQBRBSBTBVBWBYBZCACCCDCFCGCHCICKCLCM"
        "CNCOCPCRCUCVCWCXCYCZDEDGDJDKDMDODZEAECEEEGEHERESETEUFIFJFKFMFOFRGAGBGDGEGFGGGHGIGLGMGNGPGQGRGSGT"
        "GUGWGYHKHMHNHRHTHUICIDIEILIMINIOIQIRISITJEJMJOJPKEKGKHKIKMKNKPKRKWKYKZLALBLCLILKLRLSLTLULVLYMAMC"
        "MDMEMFMGMHMKMLMMMNMOMPMQMRMSMTMUMVMWMXMYMZNANCNENFNGNINLNONPNRNUNZOMPAPEPFPGPHPKPLPMPNPRPSPTPWPY"
        "QARERORSRURWSASBSCSDSESGSHSISJSKSLSMSNSOSRSSSTSVSXSYSZTATCTDTFTGTHTJTKTLTMTNTOTRTTTVTWTZUAUGUMUN"
        "USUYUZVAVCVEVGVIVNVUWFWSXKYEYTZAZMZW");
    QStringList flags;
    for (qsizetype at = 0; at + 1 < codes.size(); at += 2)
        flags.append(Flag(codes.sliced(at, 2)));
    return QStringLiteral("<p>") + flags.join(QLatin1Char(' ')) + QStringLiteral("</p>");
}

// A paragraph of every pair of regional indicators, each `times` times: flags where the pair is a
// country's, two letters in boxes where it is none.
inline QString EveryLetterPair(int times) {
    QStringList pairs;
    for (int time = 0; time < times; ++time)
        for (char first = 'A'; first <= 'Z'; ++first)
            for (char second = 'A'; second <= 'Z'; ++second) {
                const char code[] = {first, second};
                pairs.append(Flag(QLatin1StringView(code, 2)));
            }
    return QStringLiteral("<p>") + pairs.join(QLatin1Char(' ')) + QStringLiteral("</p>");
}

// A paragraph of `count` hands, faces and people in the five skin tones, between spaces.
inline QString SkinTones(int count) {
    static const QList<std::pair<char32_t, char32_t>> bases{
        {0x1F442, 0x1F443}, {0x1F446, 0x1F450}, {0x1F466, 0x1F469}, {0x1F470, 0x1F478}, {0x1F481, 0x1F483},
        {0x1F485, 0x1F487}, {0x1F4AA, 0x1F4AA}, {0x1F645, 0x1F647}, {0x1F64B, 0x1F64F}, {0x1F6B4, 0x1F6B6},
        {0x1F918, 0x1F91F}, {0x1F930, 0x1F939}, {0x1F9D1, 0x1F9DD}};
    QList<char32_t> people;
    for (const auto& [first, last] : bases)
        for (char32_t person = first; person <= last; ++person)
            people.append(person);
    QStringList toned;
    for (int i = 0; i < count; ++i) {
        const char32_t letters[] = {people.at((i / 5) % people.size()), char32_t(0x1F3FB + i % 5)};
        toned.append(QString::fromUcs4(letters, 2));
    }
    return QStringLiteral("<p>") + toned.join(QLatin1Char(' ')) + QStringLiteral("</p>");
}

// A paragraph of `count` families, each a sequence of parents and children joined into one picture, of the
// 25 kinds there are, between spaces.
inline QString JoinedFamilies(int count) {
    constexpr char32_t man = 0x1F468, woman = 0x1F469, girl = 0x1F467, boy = 0x1F466, joiner = 0x200D;
    const QList<QList<char32_t>> parents{{man, woman}, {man, man}, {woman, woman}, {man}, {woman}};
    const QList<QList<char32_t>> children{{boy}, {girl}, {girl, boy}, {boy, boy}, {girl, girl}};
    QStringList families;
    for (int i = 0; i < count; ++i) {
        QList<char32_t> letters;
        for (const char32_t person : parents.at(i % 5) + children.at((i / 5) % 5)) {
            if (!letters.isEmpty())
                letters.append(joiner);
            letters.append(person);
        }
        families.append(QString::fromUcs4(letters.constData(), letters.size()));
    }
    return QStringLiteral("<p>") + families.join(QLatin1Char(' ')) + QStringLiteral("</p>");
}

// A paragraph of `count` code points that no version of Unicode has assigned yet, in words of eight.
inline QString UnassignedLetters(int count) {
    return QStringLiteral("<p>") + RunsOf(0x40000, count, count / 8, 8) + QStringLiteral("</p>");
}

// An invitation in fourteen languages, each in five styles: a heading, plain words, bold, italic and small
// print.
inline QString FourteenLanguages() {
    static const QList<std::tuple<const char*, const char*, const char*, const char*, const char*>> languages{
        {"Welcome", "New pictures of our travels every week.", "Sunday, 15 March, 5 pm",
         "At the community hall", "Tea and cake after."},
        {"स्वागत है", "हर हफ़्ते हमारी यात्राओं की नई तस्वीरें।", "रविवार, 15 मार्च, शाम 5 बजे", "सामुदायिक भवन में",
         "बाद में चाय और मिठाई।"},
        {"স্বাগতম", "প্রতি সপ্তাহে আমাদের ভ্রমণের নতুন ছবি।", "রবিবার, ১৫ মার্চ, বিকেল ৫টা", "কমিউনিটি হলে",
         "পরে চা ও মিষ্টি।"},
        {"வரவேற்கிறோம்", "ஒவ்வொரு வாரமும் எங்கள் பயணங்களின் புதிய படங்கள்.", "ஞாயிறு, மார்ச் 15, மாலை 5 மணி",
         "சமூக மண்டபத்தில்", "பிறகு தேநீர்."},
        {"ยินดีต้อนรับ", "ภาพใหม่จากการเดินทางของเราทุกสัปดาห์", "วันอาทิตย์ที่ 15 มีนาคม 17.00 น.", "ที่ศาลาประชาคม",
         "มีชาและขนมหลังงาน"},
        {"欢迎", "每周都有我们旅行的新照片。", "3月15日星期日下午5点", "在社区礼堂", "之后有茶和点心。"},
        {"ようこそ", "毎週、旅の新しい写真をお届けします。", "3月15日（日）午後5時", "公民館にて",
         "その後お茶とお菓子があります。"},
        {"환영합니다", "매주 우리 여행의 새 사진이 올라옵니다.", "3월 15일 일요일 오후 5시", "마을 회관에서",
         "이후 차와 과자가 있습니다."},
        {"أهلاً وسهلاً", "صور جديدة من رحلاتنا كل أسبوع.", "الأحد 15 مارس، الساعة 5 مساءً", "في قاعة المجتمع",
         "الشاي والكعك بعد ذلك."},
        {"ברוכים הבאים", "תמונות חדשות מהטיולים שלנו בכל שבוע.", "יום ראשון, 15 במרץ, 17:00", "באולם הקהילתי",
         "תה ועוגה אחר כך."},
        {"Καλώς ήρθατε", "Νέες φωτογραφίες από τα ταξίδια μας κάθε εβδομάδα.", "Κυριακή 15 Μαρτίου, 5 μ.μ.",
         "Στην αίθουσα της κοινότητας", "Τσάι και γλυκό μετά."},
        {"Добро пожаловать", "Новые фотографии наших поездок каждую неделю.", "Воскресенье, 15 марта, 17:00",
         "В общественном зале", "Потом чай и торт."},
        {"እንኳን ደህና መጡ", "በየሳምንቱ የጉዞአችን አዳዲስ ፎቶዎች።", "እሑድ፣ መጋቢት 15፣ ከሰዓት 11 ሰዓት", "በማኅበረሰብ አዳራሽ",
         "ከዚያ በኋላ ሻይ።"},
        {"ស្វាគមន៍", "រូបថតថ្មីៗពីការធ្វើដំណើររបស់យើងរៀងរាល់សប្តាហ៍។", "ថ្ងៃអាទិត្យ ទី១៥ ខែមីនា ម៉ោង៥ល្ងាច", "នៅសាលសហគមន៍",
         "បន្ទាប់មានតែ។"},
    };
    QString page;
    for (const auto& [heading, words, bold, italic, small] : languages)
        page += QStringLiteral("<h3>%1</h3><p>%2 <b>%3</b> <i>%4</i> <small>%5</small></p>")
                    .arg(QString::fromUtf8(heading), QString::fromUtf8(words), QString::fromUtf8(bold),
                         QString::fromUtf8(italic), QString::fromUtf8(small));
    return page;
}

// The pages of letters set apart and pictures in colour, and the invitation in fourteen languages, by kind.
inline QList<std::pair<QString, QString>> LettersSetApart() {
    return {
        {QStringLiteral("1,400 private-use words"), PrivateUseWords(1400)},
        {QStringLiteral("4,000 emoji"), EmojiParagraph(4000)},
        {QStringLiteral("258 country flags"), CountryFlags()},
        {QStringLiteral("2,704 flags"), EveryLetterPair(4)},
        {QStringLiteral("2,000 skin tones"), SkinTones(2000)},
        {QStringLiteral("1,500 joined families"), JoinedFamilies(1500)},
        {QStringLiteral("8,000 unassigned code points"), UnassignedLetters(8000)},
        {QStringLiteral("an invitation in 14 languages and five styles"), FourteenLanguages()},
    };
}

// Pages of a greeting in one script each, in 10 and 20 scripts with Thaana, and of marks and keycaps drawn
// from fonts other than their letters', by kind.
inline QList<std::pair<QString, QString>> LettersFromOtherFonts() {
    QList<std::pair<QString, QString>> pages;
    for (const auto& [script, greeting] : ScriptGreetings())
        pages.append({QStringLiteral("a greeting in ") + script, GreetingIn(greeting)});
    for (const int scripts : {10, 20})
        pages.append({QStringLiteral("greetings in %1 scripts").arg(scripts), GreetingsInScripts(scripts)});
    pages.append({QStringLiteral("every combining mark after a letter"), MarksAfterLetters()});
    pages.append({QStringLiteral("1,000 keycaps"), Keycaps(1000)});
    pages.append({QStringLiteral("30,000 keycaps"), Keycaps(30'000)});
    return pages;
}

} // namespace brv::test
