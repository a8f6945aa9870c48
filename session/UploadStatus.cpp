/*
 * Turns the service's upload-status reply into one of three verdicts. It checks for errors first,
 * then splits the first element's value on '|' and reads the second, third and fourth fields as
 * whole numbers.
 */
#include "UploadStatus.h"

#include "cResponse.h"

#include <QStringList>
#include <optional>

namespace brv {

namespace {

std::optional<qint32> wholeNumber(const QString& field) {
    bool ok = false;
    const qint32 value = field.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

} // namespace

UploadStatus UploadStatus::FromReply(const cResponse& reply) {
    if (!reply.Errors.isEmpty())
        return {Kind::Failed};
    if (reply.Elements.isEmpty())
        return {Kind::StartAt, 1};
    const QString value = reply.Elements.first().Value.trimmed();
    if (value.isEmpty())
        return {Kind::NothingToSend};
    const QStringList fields = value.split(QLatin1Char('|'));
    // The second field is only checked to be a whole number; its value is never used.
    if (fields.size() < 3 || !wholeNumber(fields[1]))
        return {Kind::Failed};
    const std::optional<qint32> status = wholeNumber(fields[2]);
    if (!status)
        return {Kind::Failed};
    if (*status != 1)
        return {Kind::NothingToSend};
    if (fields.size() < 4 || fields[3].trimmed().isEmpty())
        return {Kind::StartAt, 1};
    const std::optional<qint32> block = wholeNumber(fields[3]);
    // For example, "a|7|1|12" gives StartAt 12, "a|7|0|12" gives NothingToSend, and "a|7|1|x"
    // gives Failed.
    return block ? UploadStatus{Kind::StartAt, *block} : UploadStatus{Kind::Failed};
}

} // namespace brv
