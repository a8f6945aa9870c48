#pragma once

#include <QList>
#include <QString>
#include <tuple>

namespace brv::test {

// Ordinary pages in other languages and scripts, as a channel sends them: most machines have no font for
// some of their scripts.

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
         "Photos 📷 films 🎬 travels 🚂 ✈️ 🏔️ 🌊 family 👨‍👩‍👧‍👦 friends 👋🏽 👍🏿 tea ☕ cake 🍰 "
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

} // namespace brv::test
