#pragma once

#include "TransmitSettings.h"
#include "cConnect.h"

#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

namespace brv {

class ProgramContext;
class cTxItem;

// What the command line asks of the transmitter. A switch counts only as the whole first argument: "/REG"
// exactly; "/UP" (any case) followed by the Uploads key, as the next argument or after a blank in the same
// one; "/CHECK" (any case). Anything else, and "/UP" without a whole number above 0, asks for nothing.
struct TransmitterCommand {
    enum class Mode { Nothing, Register, Upload, Check };
    Mode mode = Mode::Nothing;
    qint32 uploadKey = 0;

    static TransmitterCommand Parse(const QStringList& arguments);
};

// One run of the file transmitter: either the upload of one Uploads row or the probe for the next upload.
// Either opens its own service session and closes it before it ends.
class Transmitter {
public:
    static constexpr std::chrono::milliseconds DefaultRowWait{120'000};

    Transmitter(ProgramContext& context, TransmitSettings settings);
    ~Transmitter();

    // Sends the row's file and marks the row complete, unless it failed and the service did not hear its dead
    // mark (the responder tells it then); after an upload of type 2 asks for the next one.
    void RunUpload(qint32 uploadKey);
    // Asks the service's next-upload page for work of type 1.
    void RunCheck();

    cConnect& Connect() { return m_connect; }
    // How long the upload waits for its row and how often it looks; tests shorten both.
    void setRowWait(std::chrono::milliseconds wait, std::chrono::milliseconds pause);

private:
    void StartSession();
    // The number of items, or -1 when the row did not come in time.
    int LoadUploadItems();
    void SendAllItems();
    void MarkUploadComplete();
    void RequestNextIfChained();
    void RequestNextUpload(qint32 type);
    void CloseDown();

    ProgramContext& m_context;
    TransmitSettings m_settings;
    cConnect m_connect;
    qint32 m_uploadKey = 0;
    std::vector<std::unique_ptr<cTxItem>> m_items;
    std::chrono::milliseconds m_rowWait = DefaultRowWait;
    std::chrono::milliseconds m_rowPause{100};
};

// The program: runs what the command line asks and returns the exit code.
int TransmitterMain(const QStringList& arguments);

} // namespace brv
