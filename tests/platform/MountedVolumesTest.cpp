/*
 * Covers MountedVolumes: the live list of mounts, shownMounts filtering the text of
 * /proc/self/mountinfo for one user's home, typeOf classifying what is shown, and setSource
 * replacing the list. It also checks that FileOpener passes only full paths to its handler.
 */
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
        // Appending '/' to the prefix matches /dev itself and /dev/shm, but not a sibling such as
        // /devx.
        for (const char* system : {"/proc", "/sys", "/dev"})
            EXPECT_FALSE(volume.RootPath == QLatin1String(system) ||
                         volume.RootPath.startsWith(QLatin1String(system) + QLatin1Char('/')))
                << volume.RootPath.toStdString();
    }
    // The root file system must always be among the volumes listed.
    EXPECT_TRUE(roots.contains(QStringLiteral("/"))) << roots.join(' ').toStdString();
}

// Lines of /proc/self/mountinfo, each with whether a person's own desktop shows the place (for ann, whose
// home is /home/ann) and as what.
TEST(MountedVolumes, ThePlacesShownAreThoseOfAPersonsOwnDesktop) {
    // Each row is a mountinfo line, the mount point expected to be shown (null when hidden), and
    // its expected DriveType. The expectations include these: the escape \040 reads as a space in
    // "USB STICK"; media under bob's name are hidden while ann's are shown; a tmpfs inside ann's
    // home is a RamDisk but one at /home is hidden; nfs4 and cifs are Network; a fuse mount in her
    // home is Unknown, except under .cache.
    const struct {
        const char* line;
        const char* shownAs;
        DriveType type;
    } table[] = {
        {"28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", "/", DriveType::Fixed},
        {"29 28 0:26 / /mnt/sandboxing/tools ro,nosuid - tmpfs tools_unavailable ro,size=4k", nullptr, {}},
        {"30 28 0:27 / /mnt/ram rw - ramfs ramfs rw", nullptr, {}},
        {"22 28 0:21 / /proc rw,relatime - proc proc rw", nullptr, {}},
        {"23 28 0:22 / /sys rw,relatime - sysfs sysfs rw", nullptr, {}},
        {"24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12332176k", nullptr, {}},
        {"26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw", nullptr, {}},
        {"31 28 0:28 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,mode=755", nullptr, {}},
        {"32 31 0:29 / /run/user/1000 rw shared:6 - tmpfs tmpfs rw,size=1612k", nullptr, {}},
        {"33 32 0:30 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw", nullptr, {}},
        {"34 28 8:1 / /boot rw - ext4 /dev/sda1 rw", nullptr, {}},
        {"35 34 8:2 / /boot/efi rw - vfat /dev/sda2 rw", nullptr, {}},
        {"36 28 7:3 / /snap/core/1234 ro master:9 - squashfs /dev/loop3 ro", nullptr, {}},
        {"37 28 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw", nullptr, {}},
        {"38 28 8:17 / /media/ann/USB\\040STICK rw,nosuid shared:7 - vfat /dev/sdb1 rw",
         "/media/ann/USB STICK", DriveType::Removable},
        {"39 31 8:33 / /run/media/ann/Camera rw shared:8 - exfat /dev/sdc1 rw", "/run/media/ann/Camera",
         DriveType::Removable},
        {"40 31 8:34 / /run/media/bob/Phone rw shared:8 - exfat /dev/sdc2 rw", nullptr, {}},
        {"41 28 11:0 / /media/cdrom0 ro - iso9660 /dev/sr0 ro", "/media/cdrom0", DriveType::CdRom},
        {"42 28 0:45 / /home/ann/Music/Phone rw - fuse.jmtpfs jmtpfs rw", "/home/ann/Music/Phone",
         DriveType::Unknown},
        {"43 28 0:46 / /home/ann/.cache/doc rw - fuse.portal portal rw", nullptr, {}},
        {"52 28 0:52 / /home/ann/Scratch rw - tmpfs tmpfs rw", "/home/ann/Scratch", DriveType::RamDisk},
        {"53 28 0:53 / /home rw - tmpfs tmpfs rw", nullptr, {}},
        {"44 28 0:47 / /home/bob/Share rw - fuse.bindfs bindfs rw", nullptr, {}},
        {"45 28 0:48 / /mnt/nas rw - nfs4 nas.local:/export/media rw", "/mnt/nas", DriveType::Network},
        {"46 28 0:49 / /srv/films rw - cifs //nas/films rw", "/srv/films", DriveType::Network},
        {"47 28 8:49 / /data rw shared:10 - ext4 /dev/sdd1 rw", "/data", DriveType::Fixed},
        {"48 28 253:1 / /srv/media rw - xfs /dev/mapper/vg-media rw", "/srv/media", DriveType::Fixed},
        {"49 28 7:4 / /mnt/image ro - ext4 /dev/loop4 ro", nullptr, {}},
        {"50 28 0:50 / /mnt/old rw - ext4 /dev/sde1 rw", nullptr, {}},
        {"51 28 0:51 / /mnt/old rw - tmpfs tmpfs rw", nullptr, {}},
        {"not a mount line", nullptr, {}},
        {"", nullptr, {}},
    };
    // The rows become one text with a newline after each, so the empty row adds a blank line that
    // shownMounts must ignore like the malformed one.
    QByteArray mountTable;
    QStringList expected;
    for (const auto& row : table) {
        mountTable += QByteArray(row.line) + '\n';
        // expected keeps the table's order, so the joined comparison below also checks that
        // shownMounts keeps file order.
        if (row.shownAs)
            expected << QString::fromUtf8(row.shownAs);
    }
    const QList<MountEntry> shown =
        MountedVolumes::shownMounts(mountTable, QStringLiteral("/home/ann"), QStringLiteral("ann"));
    QStringList places;
    for (const MountEntry& mount : shown)
        places << mount.MountPoint;
    // Joining with '|' compares places and order at once and prints the whole difference when they
    // differ.
    EXPECT_EQ(places.join('|').toStdString(), expected.join('|').toStdString());
    for (const auto& row : table) {
        if (!row.shownAs)
            continue;
        // Each shown row's type is checked by finding its mount point among the results.
        const auto mount = std::find_if(shown.begin(), shown.end(), [&](const MountEntry& m) {
            return m.MountPoint == QString::fromUtf8(row.shownAs);
        });
        ASSERT_NE(mount, shown.end()) << row.shownAs;
        // The cast to int lets gtest print a mismatched DriveType as a number.
        EXPECT_EQ(int(MountedVolumes::typeOf(*mount)), int(row.type)) << row.shownAs;
    }
}

TEST(MountedVolumes, TestsGiveTheirOwnList) {
    // setSource replaces the system list with this one-entry list.
    MountedVolumes::setSource([] {
        return QList<MountedVolume>{
            {QStringLiteral("/media/x"), QStringLiteral("X"), DriveType::Removable, true}};
    });
    const QList<MountedVolume> volumes = MountedVolumes::list();
    // The empty source is restored before the assertions, so an ASSERT that returns early does not
    // leave the replacement for later tests; the non-empty list after it shows the system list is
    // back.
    MountedVolumes::setSource({});
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].Label, QStringLiteral("X"));
    EXPECT_NE(MountedVolumes::list().size(), 0);
}

TEST(FileOpener, OpensOnlyFullPaths) {
    QStringList opened;
    // The handler records each path it is given and reports success.
    FileOpener::setHandler([&](const QString& path) {
        opened << path;
        return true;
    });
    EXPECT_TRUE(FileOpener::OpenWithShell(QStringLiteral("/home/ann/song.mp3")));
    // A relative path and an empty one fail without reaching the handler, as the final check of
    // opened shows.
    EXPECT_FALSE(FileOpener::OpenWithShell(QStringLiteral("song.mp3")));
    EXPECT_FALSE(FileOpener::OpenWithShell(QString()));
    // The handler is cleared before the check so that an expectation failure does not leave it
    // installed.
    FileOpener::setHandler({});
    EXPECT_EQ(opened, QStringList{QStringLiteral("/home/ann/song.mp3")});
}
