#include "MountedVolumes.h"

#include "FileOpener.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace brv;

TEST(MountedVolumes, TheSystemsMountsAreNoDrives) {
    const QList<MountedVolume> volumes = MountedVolumes::list();
    QStringList roots;
    for (const MountedVolume& volume : volumes) {
        roots << volume.RootPath;
        EXPECT_TRUE(QFileInfo(volume.RootPath).isDir()) << volume.RootPath.toStdString();
        for (const char* system : {"/proc", "/sys", "/dev"})
            EXPECT_FALSE(volume.RootPath == QLatin1String(system) ||
                         volume.RootPath.startsWith(QLatin1String(system) + QLatin1Char('/')))
                << volume.RootPath.toStdString();
    }
    EXPECT_TRUE(roots.contains(QStringLiteral("/"))) << roots.join(' ').toStdString();
}

TEST(MountedVolumes, TestsGiveTheirOwnList) {
    MountedVolumes::setSource([] {
        return QList<MountedVolume>{
            {QStringLiteral("/media/x"), QStringLiteral("X"), DriveType::Removable, true}};
    });
    const QList<MountedVolume> volumes = MountedVolumes::list();
    MountedVolumes::setSource({});
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].Label, QStringLiteral("X"));
    EXPECT_NE(MountedVolumes::list().size(), 0);
}

TEST(FileOpener, OpensOnlyFullPaths) {
    QStringList opened;
    FileOpener::setHandler([&](const QString& path) {
        opened << path;
        return true;
    });
    EXPECT_TRUE(FileOpener::OpenWithShell(QStringLiteral("/home/ann/song.mp3")));
    EXPECT_FALSE(FileOpener::OpenWithShell(QStringLiteral("song.mp3")));
    EXPECT_FALSE(FileOpener::OpenWithShell(QString()));
    FileOpener::setHandler({});
    EXPECT_EQ(opened, QStringList{QStringLiteral("/home/ann/song.mp3")});
}
