// The stand-in service's documents beyond the protocol's own answers: the channel's invitation, and what the
// content indexes it received say about the files.
#include "TestGateway.h"

#include <QXmlStreamReader>
#include <map>

namespace brv::test {

namespace {

// The invitation a service sends for a channel: the page, its footer, the body the user edits and the
// subject, with the markers the wizard fills in.
const QString kInvitationPage = QStringLiteral(
    "<html><head><title>||CHANNELTITLE||</title></head><body>"
    "<h2>You are invited to the Channel ||CHANNELTITLE||</h2>"
    "<p><img src=\"||TOKENURL||\" width=\"75\" alt=\"\"> ||CHGTOKENANCHOR||||CHGTOKENTEXT||</a></p>"
    "<p><i>||CHANNELDESCRIPTION||</i></p>"
    "||TEMPLATE:INVITE_BODY.TEM||"
    "<p>To subscribe, follow this link: <a href=\"||SUBSCRIPTIONURL||\">||SHOWSUBSCRIPTIONURL||</a></p>"
    "||TEMPLATE:INVITE_FOOTER.TEM||</body></html>");
const QString kInvitationFooter = QStringLiteral(
    "<hr><p><small>||BROADCASTERNAME|| sent you this invitation through Brisvane. Know someone who would "
    "like this Channel? <a href=\"||SUGGESTSUBURL||\">Suggest a Subscriber</a>.</small></p>");
const QString kInvitationBody = QStringLiteral(
    "Hello,<br><br>I have started Netcasting my Channel ||CHANNELTITLE|| and would like you to "
    "subscribe.<br><br>Best wishes,<br>||BROADCASTERNAME||");
const QString kInvitationSubject = QStringLiteral("||BROADCASTERNAME|| invites you to ||CHANNELTITLE||");

// The account's name on the service: its address up to the "@".
QString broadcasterOf(const RecordedRequest& request) {
    QByteArray user = request.queryValue("u").value_or(QByteArray());
    user.replace('+', ' ');
    const QString name =
        QString::fromUtf8(QByteArray::fromPercentEncoding(user)).section(QLatin1Char('@'), 0, 0);
    return name.trimmed().isEmpty() ? QStringLiteral("Brisvane Broadcaster") : name.trimmed();
}

} // namespace

QByteArray invitationReply(const RecordedRequest& request) {
    return replyDocument({{QStringLiteral("INVITETEMPLATE"), kInvitationPage},
                          {QStringLiteral("INVITEFOOTERTEMPLATE"), kInvitationFooter},
                          {QStringLiteral("INVITEBODYTEMPLATE"), kInvitationBody},
                          {QStringLiteral("SUBJECT"), kInvitationSubject},
                          {QStringLiteral("BROADCASTER"), broadcasterOf(request)}});
}

QList<IndexedFile> indexedFiles(const QList<RecordedRequest>& requests) {
    std::map<int, IndexedFile> files;
    for (const RecordedRequest& request : requests) {
        if (request.command() != 112)
            continue;
        QXmlStreamReader xml(postedDocument(request));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("FILE"))
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            bool ok = false;
            const int key = attributes.value(QLatin1String("EXTKEY")).toInt(&ok);
            if (ok)
                files[key] = {key, attributes.value(QLatin1String("NAME")).toString(),
                              attributes.value(QLatin1String("ACTION")).toString()};
        }
    }
    QList<IndexedFile> list;
    for (const auto& entry : files)
        list.append(entry.second);
    return list;
}

} // namespace brv::test
