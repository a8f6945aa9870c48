#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace brv::test {

// A desktop of many font families, made from one stock font without a download: a font configuration of its
// own that sees the machine's fonts and, under names of their own, so many more links to DejaVu Sans, each
// given a family of its own when the configuration reads it. A program sees it with FONTCONFIG_FILE set to
// file(); nothing else on the machine changes.
class ManyFontFamilies {
public:
    explicit ManyFontFamilies(int families) {
        const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        const QDir dir(m_folder.path());
        // The faces in a folder of their own: the configuration reads every folder below its font folders.
        if (!dir.mkpath(QStringLiteral("faces")))
            return;
        const QDir faces(dir.filePath(QStringLiteral("faces")));
        QString rules;
        for (int i = 0; i < families; ++i) {
            const QString link = faces.filePath(QStringLiteral("face%1.ttf").arg(i));
            if (!QFile::link(font, link))
                return;
            rules += QStringLiteral("<match target=\"scan\"><test name=\"file\"><string>%1</string></test>"
                                    "<edit name=\"family\" mode=\"assign_replace\"><string>Family %2</string>"
                                    "</edit></match>\n")
                         .arg(link)
                         .arg(i);
        }
        QFile config(file());
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(
            QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
                           "<fontconfig><dir>/usr/share/fonts</dir><dir>%1</dir>\n%2"
                           "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                           "<cachedir>%3</cachedir></fontconfig>\n")
                .arg(faces.path(), rules, dir.filePath(QStringLiteral("cache")))
                .toUtf8());
        config.close();
        // Read once here, so that no helper pays for reading every face.
        QProcess cache;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), file());
        cache.setProcessEnvironment(environment);
        cache.start(QStringLiteral("fc-cache"), {QStringLiteral("-f")});
        m_made = cache.waitForFinished(-1) && cache.exitCode() == 0;
    }

    bool made() const { return m_made; }
    QString file() const { return QDir(m_folder.path()).filePath(QStringLiteral("fonts.conf")); }

private:
    QTemporaryDir m_folder;
    bool m_made = false;
};

} // namespace brv::test
