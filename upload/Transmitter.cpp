/*
 * Parses the transmitter's command line and runs one of two jobs against the service: a single
 * upload or a single next-upload probe. TransmitterMain parses the arguments, loads the settings,
 * starts the program context and hands both to a Transmitter. An upload opens a session, waits for
 * its Uploads row and builds one cTxItem from it. It then sends the item, marks the row complete
 * unless a dead mark is still pending, asks for the next upload when the row is chained, and
 * closes the session. The items live in m_items only for the run, and CloseDown clears them before
 * the session closes.
 */
#include "Transmitter.h"

#include "BRV_Tx_ID_Common.h"
#include "BlockPlan.h"
#include "cTxItem.h"
#include "store/ProgramContext.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace brv {

namespace {

using namespace std::chrono_literals;

// Compared in any case; when the key is in the same argument, the first four characters are
// compared with this plus a blank.
const QString kUploadSwitch = QStringLiteral("/UP");

// Request type of an upload after which the next upload of the same type is asked for.
constexpr qint32 kChainedType = 2;
// Type that the probe of RunCheck asks for.
constexpr qint32 kProbeType = 1;

// Blanks around the number are ignored; text that is no integer, or is 0 or negative, gives
// nothing. For example " 42 " gives 42, while "0" or "x" makes Parse ask for nothing.
std::optional<qint32> keyOf(const QString& text) {
    bool ok = false;
    const qint32 key = text.trimmed().toInt(&ok);
    return ok && key > 0 ? std::optional<qint32>(key) : std::nullopt;
}

// A local event loop runs until a single-shot timer quits it, so queued signals and timers are
// still served during the pause.
void letEventsRun(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TransmitterCommand TransmitterCommand::Parse(const QStringList& arguments) {
    if (arguments.isEmpty())
        return {};
    const QString first = arguments.first();
    // Only /REG is compared with case; /CHECK and /UP match in any case.
    if (first == QLatin1String("/REG"))
        return {Mode::Register};
    if (first.compare(QLatin1String("/CHECK"), Qt::CaseInsensitive) == 0)
        return {Mode::Check};
    std::optional<qint32> key;
    // As two arguments the key is the second one, and a missing second argument reads as empty
    // text, which keyOf rejects. As one argument, "/up 17" gives left(4) "/up " and mid(4) "17".
    if (first.compare(kUploadSwitch, Qt::CaseInsensitive) == 0)
        key = keyOf(arguments.value(1));
    else if (first.left(4).compare(kUploadSwitch + QLatin1Char(' '), Qt::CaseInsensitive) == 0)
        key = keyOf(first.mid(4));
    if (!key)
        return {};
    return {Mode::Upload, *key};
}

// Gateway address, poll interval and debug flag are copied into the connection once; the settings
// are not read again for them.
Transmitter::Transmitter(ProgramContext& context, TransmitSettings settings)
    : m_context(context), m_settings(std::move(settings)), m_connect(cConnect::Style::Transmitter()) {
    m_connect.GatewayURL = m_settings.URL;
    m_connect.Interval = m_settings.PollInterval;
    m_connect.DebugMode = m_settings.Debug;
    m_connect.Comm.DebugMode = m_settings.Debug;
}

Transmitter::~Transmitter() = default;

void Transmitter::setRowWait(std::chrono::milliseconds wait, std::chrono::milliseconds pause) {
    m_rowWait = wait;
    m_rowPause = pause;
}

// Sending, marking and chaining happen only when the row arrived; on -1 the session is still
// closed.
void Transmitter::RunUpload(qint32 uploadKey) {
    m_uploadKey = uploadKey;
    StartSession();
    if (LoadUploadItems() > 0) {
        SendAllItems();
        MarkUploadComplete();
        RequestNextIfChained();
    }
    CloseDown();
}

void Transmitter::RunCheck() {
    StartSession();
    RequestNextUpload(kProbeType);
    CloseDown();
}

// The identity is put on the connection before the login info is read and the session starts.
void Transmitter::StartSession() {
    const ClientIdentity identity = LoadClientIdentity();
    m_connect.ClientGUID = identity.ClientGUID;
    m_connect.ClientMachineName = identity.ClientMachineName;
    m_connect.GetLoginInfo(*m_context.Conn);
    m_connect.InitSession();
}

// The row may not be there yet when the run starts, so the query is repeated until it shows or the
// wait runs out. With the defaults (120 s, 100 ms) that is at most about 1190 looks before -1. The
// first row found returns 1.
int Transmitter::LoadUploadItems() {
    m_items.clear();
    const QDeadlineTimer deadline(m_rowWait);
    for (;;) {
        QSqlQuery row = m_context.Conn->query(
            QStringLiteral("select FileKey, RemoteKey, Type, RequestKey, [key], Resolution from uploads "
                           "where [key]=?"),
            {m_uploadKey});
        if (row.next()) {
            const TxEnvironment environment{*m_context.Conn, m_connect, m_settings,
                                            m_context.WorkFolder.MiscPath()};
            auto item = std::make_unique<cTxItem>(environment);
            item->dbKey = row.value(0).toInt();
            item->WebdbKey = row.value(1).toInt();
            item->requesttype = row.value(2).toInt();
            item->requestkey = row.value(3).toInt();
            // Both keys take the row's own key, which UploadRow later writes to.
            item->UploadFileKey = item->UploadKey = row.value(4).toInt();
            // A null Resolution reads as 0, which in Send means no status query and no shrinking.
            item->Resolution = row.value(5).isNull() ? 0 : row.value(5).toInt();
            item->DefBlockSize = BlockPlan::DefaultBlockSize;
            // Done reading before the checks, which may wait for the service and then write the row.
            row.finish();
            item->CheckFileStatus();
            m_items.push_back(std::move(item));
            return int(m_items.size());
        }
        // Less than a second left counts as timed out.
        if (deadline.remainingTimeAsDuration() < 1s)
            return -1;
        // The pause never runs past what remains of the wait.
        letEventsRun(std::min(m_rowPause, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline.remainingTimeAsDuration())));
    }
}

void Transmitter::SendAllItems() {
    for (const auto& item : m_items) {
        // Items that CheckFileStatus refused are skipped; their refusal was already told, or left
        // pending on the row.
        if (!item->OKToSend)
            continue;
        if (m_settings.Debug)
            AppendDebugLine(
                m_context.WorkFolder.MiscPath() + QStringLiteral("/checkdbgs.txt"),
                QStringLiteral("calling send") + QDateTime::currentDateTime().toString(Qt::ISODate), true);
        item->Send();
    }
}

// A failure or refusal the service has not heard of leaves the row failed without Complete: the responder
// then tells the service, waiting for a session as long as it takes.
void Transmitter::MarkUploadComplete() {
    // Any item whose dead mark did not reach the service leaves the row for the responder.
    if (std::any_of(m_items.cbegin(), m_items.cend(), [](const auto& item) { return item->MarkPending; }))
        return;
    // Only complete is set; inprogress and error stay as Send left them.
    m_context.Conn->exec(QStringLiteral("update uploads set complete=-1 where [key]=?"), {m_uploadKey});
}

void Transmitter::RequestNextIfChained() {
    // Only the first item's type decides; with no items nothing is asked.
    if (!m_items.empty() && m_items.front()->requesttype == kChainedType)
        RequestNextUpload(kChainedType);
}

void Transmitter::RequestNextUpload(qint32 type) {
    // The stamp is taken once, so the callback sends the same value however often it runs; the key
    // is the one the session gives the callback.
    const int stamp = TmrNow();
    m_connect.SendInSession([&](qint32 key) {
        return m_connect.Comm.SendToBRV(NextUploadUrl(ServiceHost(m_settings.UploadURL), key, type, stamp));
    });
}

void Transmitter::CloseDown() {
    m_items.clear();
    // Only an open session is closed, so a failed login leaves nothing to close.
    if (m_connect.Status == SessionOpen)
        m_connect.CloseSession();
}

// /REG returns before the settings or the database are touched. A context that fails to start
// prints its error and exits with 1. Every other path exits with 0, including a command that asked
// for nothing and an upload whose row never came.
int TransmitterMain(const QStringList& arguments) {
    const TransmitterCommand command = TransmitterCommand::Parse(arguments);
    if (command.mode == TransmitterCommand::Mode::Register)
        return 0;
    TransmitSettings settings = TransmitSettings::Load();
    QString error;
    const std::unique_ptr<ProgramContext> context =
        ProgramContext::Start(ProgramContext::DebugReading::Boolean, error);
    if (!context) {
        std::fprintf(stderr, "BRV_Tx_Upload: %s\n", qPrintable(error));
        return 1;
    }
    // Progress is written after every block; it need not reach the disk before the next block goes out. In
    // WAL mode this still keeps the database whole.
    context->Conn->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    Transmitter transmitter(*context, std::move(settings));
    if (command.mode == TransmitterCommand::Mode::Upload)
        transmitter.RunUpload(command.uploadKey);
    else if (command.mode == TransmitterCommand::Mode::Check)
        transmitter.RunCheck();
    return 0;
}

} // namespace brv
