/*
 * Exercises the password file that CredentialStore uses when no keyring is available. It
 * round-trips a password with awkward characters and a key containing '=', checks the file's mode
 * and that the password is not stored as plain text, and checks that removing one entry keeps the
 * other.
 */
#include "CredentialStore.h"

#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brv;

TEST(CredentialStore, FileFallbackRoundTripAndMode) {
    test::TestEnvironment env;
    // The test environment must leave no keyring, or the file fallback would not be used.
    ASSERT_FALSE(CredentialStore::keyringAvailable());
    EXPECT_FALSE(CredentialStore::readPassword("someone@example.test"));

    const QString tricky = QStringLiteral("p&ss=w+rd%\n é");
    ASSERT_TRUE(CredentialStore::writePassword("someone@example.test", tricky));
    ASSERT_TRUE(CredentialStore::writePassword("other=user", "second"));
    EXPECT_EQ(CredentialStore::readPassword("someone@example.test"), tricky);
    EXPECT_EQ(CredentialStore::readPassword("other=user"), QStringLiteral("second"));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(CredentialStore::fallbackFilePath()).constData(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QFile f(CredentialStore::fallbackFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("p&ss"));

    ASSERT_TRUE(CredentialStore::removePassword("someone@example.test"));
    EXPECT_FALSE(CredentialStore::readPassword("someone@example.test"));
    EXPECT_EQ(CredentialStore::readPassword("other=user"), QStringLiteral("second"));
}
