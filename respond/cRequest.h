#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace brv {

class Responder;
class cUploaderList;

// One request of the service as a poll delivered it: its key, its type (a RequestType) and its argument.
// Running it acknowledges it (108) before the action, or refuses it (107) and marks it in progress (121)
// after, as its type asks. A request whose database work fails is marked dead (122) with nothing of its
// effect kept; an upload is refused instead (by the upload manager).
class cRequest {
public:
    qint32 Key = 0;
    qint32 nType = 0;
    QDateTime dDate;
    QString Target;
    // A handler finished the request.
    bool Complete = false;
    // An upload request (13, 15, 17).
    bool IsUpload = false;

    void Run(Responder& responder);
    // Whether the list keeps the request, so that the service delivering it again does not run it again: an
    // upload request while its upload is listed (its transmitter runs, or has not been seen ended yet).
    bool Validate(const cUploaderList& uploads) const;

private:
    void Ack(Responder& responder);
    void Refuse(Responder& responder, qint32 code);
    void MarkInProgress(Responder& responder);
    void MarkDead(Responder& responder);
    void RunUpload(Responder& responder, qint32 uploadType);
    void SendClientData(Responder& responder, int command);
    // The argument as a key or number: a whole number of 0 or more, nothing else.
    std::optional<qint32> TargetNumber() const;
};

} // namespace brv
