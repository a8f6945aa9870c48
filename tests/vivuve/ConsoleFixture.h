#pragma once

#include "Console.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "store/ProgramContext.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace brv::test {

// A console's surroundings: settings and folders in a temporary place, the test gateway as the service, a
// fresh database, a program folder holding the fake wizard, and a browser that only records addresses.
class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a netcast folder (and its channel when the title is given); returns its key.
    qint32 addFolder(const QString& path, const std::optional<QString>& title = std::nullopt);
    // The signed-up account "ann@example.test" with its password in the credential store.
    bool addAccount();
    qint32 addFile(qint32 folderKey, const QString& path);
    // Each start of the fake wizard, as its argument list.
    QList<QStringList> wizardStarts() const;
    bool waitForWizardStarts(int count) const;
    std::unique_ptr<Console> makeConsole();

    TestEnvironment env;
    TestGateway gateway;
    std::unique_ptr<ProgramContext> context;
    QList<QUrl> opened;
    QString programFolder;
};

} // namespace brv::test
