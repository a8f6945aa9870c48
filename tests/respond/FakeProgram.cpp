// A stand-in for the programs the responder starts (the transmitter and the wizard). It appends how it was
// started to the file named by BRV_FAKE_RECORD, one JSON array per line: its own file name, then its
// arguments. Started as the transmitter with "/UP key", it plays the part BRV_FAKE_UPLOAD names: "progress"
// (the row in progress at 42 %), "complete" (the row complete), "wait" (runs until it is ended, at most a
// minute); the words combine.
#include "cWorkFolder.h"
#include "store/Database.h"
#include "store/DbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

void record(const QStringList& arguments) {
    QFile file(qEnvironmentVariable("BRV_FAKE_RECORD"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QJsonArray line{QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
    for (const QString& argument : arguments)
        line.append(argument);
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void playUpload(qint32 key, const QString& part) {
    brv::DbConnection db(brv::DatabasePath(brv::cWorkFolder().PublicPath()));
    if (part.contains(QLatin1String("progress")))
        db.exec(QStringLiteral("update uploads set [inprogress]=1, [percentcomplete]=42 where [key]=?"),
                {key});
    if (part.contains(QLatin1String("complete")))
        db.exec(QStringLiteral("update uploads set [complete]=1 where [key]=?"), {key});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    record(arguments);
    const QString first = arguments.value(0);
    if (!first.startsWith(QLatin1String("/UP ")))
        return 0;
    const QString part = qEnvironmentVariable("BRV_FAKE_UPLOAD");
    playUpload(first.mid(4).toInt(), part);
    if (part.contains(QLatin1String("wait"))) {
        for (int second = 0; second < 60; ++second)
            QThread::sleep(1);
    }
    return 0;
}
