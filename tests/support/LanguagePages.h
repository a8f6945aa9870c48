#pragma once

#include <QList>
#include <QString>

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
