/*
 * Carries out one request a poll delivered, working through the responder's session, database and
 * upload list. Run switches on the type. Most handlers acknowledge first, do their work, then set
 * Complete, and a failed database step marks the request dead instead. An argument that is not a
 * whole number, or an unknown type, is refused as unsupported and then marked in progress.
 * Client-data requests and uploads answer through SendClientData and RunUpload, and Validate lets
 * cRequestList keep an upload request for as long as cUploaderList still lists it.
 */
#include "cRequest.h"

#include "ClientData.h"
#include "GatewayProtocol.h"
#include "RequestHandlers.h"
#include "Responder.h"
#include "cConnect.h"
#include "cUploaderList.h"
#include "store/ProgramContext.h"

namespace brv {

namespace {

constexpr qint32 kUploadSingle = 1;
constexpr qint32 kUploadChained = 2;

} // namespace

// Trims, then requires a whole number: " 42 " gives 42, while "-3" and "4a" give nothing, so Run
// refuses them.
std::optional<qint32> cRequest::TargetNumber() const {
    bool ok = false;
    const qint32 value = Target.trimmed().toInt(&ok);
    return ok && value >= 0 ? std::optional<qint32>(value) : std::nullopt;
}

bool cRequest::Validate(const cUploaderList& uploads) const {
    // RunUpload never sets Complete, so an upload request is kept exactly while Find still sees
    // its key; every other request is dropped.
    return IsUpload && !Complete && uploads.Find(Key) != nullptr;
}

void cRequest::Ack(Responder& responder) {
    responder.session().AckRequest(Key);
}

void cRequest::Refuse(Responder& responder, qint32 code) {
    responder.session().SendRequestError(Key, RequestErrorCode(code));
}

void cRequest::MarkInProgress(Responder& responder) {
    responder.session().MarkRequestInProgress(Key);
}

void cRequest::MarkDead(Responder& responder) {
    responder.session().MarkRequestDead(Key);
}

void cRequest::Run(Responder& responder) {
    // Cleared before the switch so that only RunUpload leaves it set; the next cRequestList::Add
    // then drops every request that is not an upload.
    IsUpload = false;
    // Requests whose argument is a key or number take it only when it is a whole number; any other argument
    // is refused as a request that cannot be carried out.
    const std::optional<qint32> number = TargetNumber();
    // The refusal goes before the in-progress mark, and returning the lambda's void result ends
    // Run with nothing acknowledged.
    const auto refuseUnsupported = [&] {
        Refuse(responder, qint32(RequestErrorCode::ReqErrUnsupported));
        MarkInProgress(responder);
    };
    ProgramContext& context = responder.context();
    switch (RequestType(nType)) {
    case RequestType::ReqAck:
        Ack(responder);
        Complete = true;
        break;
    // Nothing is sent and Complete stays false.
    case RequestType::ReqNone:
        break;
    case RequestType::ReqRemoveFolder:
        if (!number)
            return refuseUnsupported();
        Ack(responder);
        // The request is already acknowledged here, so a failed removal can only be told as a dead
        // mark, not as a refusal.
        if (!RemoveFolder(responder.db(), context.SemaphorePath, *number))
            return MarkDead(responder);
        Complete = true;
        break;
    case RequestType::ReqClientDetails:
        SendClientData(responder, int(ClientData::Details));
        break;
    case RequestType::ReqClientDatabase:
        SendClientData(responder, int(ClientData::Database));
        break;
    case RequestType::ReqClientDataEmpty:
        SendClientData(responder, int(ClientData::Empty));
        break;
    case RequestType::ReqDeleteTempZip:
        if (!number)
            return refuseUnsupported();
        Ack(responder);
        DeleteTempZip(context.WorkFolder.MiscPath(), *number);
        // The upload display is reset only after the zip is deleted.
        responder.ResetUploadDisplay();
        Complete = true;
        break;
    case RequestType::ReqUpload:
        RunUpload(responder, kUploadSingle);
        break;
    case RequestType::ReqUploadTA:
    case RequestType::ReqUploadType2:
        RunUpload(responder, kUploadChained);
        break;
    case RequestType::ReqFolderFix:
        if (!number)
            return refuseUnsupported();
        Ack(responder);
        // Only NotBuilt counts as failure; any other outcome completes the request.
        if (SendFolderFix(responder, *number) == FolderFixOutcome::NotBuilt)
            return MarkDead(responder);
        Complete = true;
        break;
    case RequestType::ReqStartWizard:
        Ack(responder);
        Complete = true;
        // Complete is set before the wizard starts, so how the start goes does not change the
        // request's state.
        StartWizard({QStringLiteral("/B")});
        break;
    case RequestType::ReqAddMessage:
        Ack(responder);
        switch (StoreMessage(responder.db(), Target)) {
        case MessageStore::Failed:
            return MarkDead(responder);
        case MessageStore::Stored:
            responder.MessageStored();
            break;
        // A message that is skipped still completes the request; only Failed marks it dead.
        case MessageStore::Skipped:
            break;
        }
        Complete = true;
        break;
    case RequestType::ReqWizardFolder: {
        if (!number)
            return refuseUnsupported();
        Ack(responder);
        // The folder path is one argument, blanks and all; a key without a folder starts nothing.
        const std::optional<QString> folder = FolderPathByKey(responder.db(), *number);
        if (!folder)
            return MarkDead(responder);
        Complete = true;
        // A key that maps to an empty path still completes the request but starts nothing.
        if (!folder->isEmpty())
            StartWizard({*folder});
        break;
    }
    default:
        refuseUnsupported();
        break;
    }
}

void cRequest::SendClientData(Responder& responder, int command) {
    // The command is cast to ClientData, and any value other than Details or Database gets the
    // empty document.
    const ClientData document = ClientData(command);
    std::optional<QString> data;
    if (document == ClientData::Details)
        data = ClientDetailsXml(responder.identity(), responder.pollUrl());
    else if (document == ClientData::Database)
        data = ClientDatabaseXml(responder.db(), responder.identity(), responder.context().DebugMode,
                                 responder.context().WorkFolder.MiscPath());
    else
        data = EmptyClientData();
    // A database that cannot be read whole is not sent in part.
    if (!data)
        return MarkDead(responder);
    // The answer goes out before the in-progress mark, in the same order the refusal path uses.
    brv::SendClientData(responder.session(), Key, document, *data);
    Complete = true;
    MarkInProgress(responder);
}

void cRequest::RunUpload(Responder& responder, qint32 uploadType) {
    IsUpload = true;
    // For Target "7&&3;8|600", fileKeys is "7&&3;8" and resolution is 600. For "7" the second
    // piece is empty, so resolution is 0. For "7|x", resolutionValid is false and the request is
    // refused as unsupported.
    const QStringList pieces = Target.split(QLatin1Char('|'));
    const QString fileKeys = pieces.value(0).trimmed();
    const QString resolutionText = pieces.value(1).trimmed();
    bool resolutionValid = true;
    const qint32 resolution = resolutionText.isEmpty() ? 0 : resolutionText.toInt(&resolutionValid);
    cUploaderList& uploads = responder.uploaders();
    // Each check runs only while code is still 0, so the first refusal found is the one sent.
    qint32 code = resolutionValid ? 0 : qint32(RequestErrorCode::ReqErrUnsupported);
    if (code == 0)
        code = uploads.PreCheckFile(fileKeys);
    if (code == 0)
        code = uploads.Add(fileKeys, Key, uploadType, resolution, nType);
    if (code != 0)
        Refuse(responder, code);
    // The in-progress mark is sent whether the upload was admitted or refused.
    MarkInProgress(responder);
}

} // namespace brv
