#pragma once

#include "ChannelWizard.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "cConnect.h"
#include "store/ProgramContext.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace brv::test {

// A channel wizard's surroundings: settings and folders in a temporary place, a fresh database, the test
// gateway as the service with an open session.
class ChanwizFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // A folder on disk with its Folders row; returns its key.
    qint32 addFolder(const QString& name, bool isNew = false);
    // A file in the folder, on disk and as a Files row; returns its key.
    qint32 addFile(qint32 folderKey, const QString& name, const QVariant& title = {}, bool tokenMedia = false,
                   const QByteArray& content = "data");
    QString folderPath(qint32 folderKey) const;
    QString miscPath() const { return context->WorkFolder.MiscPath(); }
    // The gateway answers the next channel query with these elements.
    void replyChannel(const QList<ReplyElement>& elements);
    ChannelWizardSettings settings(bool showWelcome = false);
    std::unique_ptr<ChannelWizard> makeWizard(ChannelWizardMode mode, qint32 folderKey,
                                              bool showWelcome = false);
    QStringList messages() { return env.prompter().shownTexts(); }
    QVariant value(const QString& sql, const QVariantList& values = {}) const;

    TestEnvironment env;
    TestGateway gateway;
    std::unique_ptr<ProgramContext> context;
    std::unique_ptr<cConnect> connect;
    // The wizard's folder preparation: the paths it was asked for, and the key and newness it gives, the
    // folder held as the real preparation holds it.
    qint32 prepare(const QString& path, bool& isNew);
    // What the wizard's folder preparation gives: the key, and whether the row is new.
    qint32 preparedKey = 0;
    bool preparedNew = false;
    QStringList prepared;
};

} // namespace brv::test
