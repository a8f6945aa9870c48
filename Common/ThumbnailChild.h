#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QProcess;

namespace brv {

// One thumbnail helper process (BRV_Tx_Thumb in the program folder), started with the first picture and kept
// for the next ones. Each picture has a wall-clock deadline besides the helper's own limits on memory and
// processor time; a helper that crashes, runs past the deadline or answers nonsense is ended, and the next
// picture starts a new one. Used on one thread, the one that made it.
class ThumbnailChild {
public:
    // The wall-clock time one picture may take before its helper is ended.
    static constexpr int kDeadlineMs = 40000;

    enum class Outcome {
        Made,        // the JPEG thumbnail
        NoPicture,   // refused or unreadable, found out safely
        Failed,      // the helper ended or ran away on this picture
        Unavailable, // no helper could be started: nothing is known of the picture
    };

    explicit ThumbnailChild(int deadlineMs = kDeadlineMs);
    ~ThumbnailChild();
    ThumbnailChild(const ThumbnailChild&) = delete;
    ThumbnailChild& operator=(const ThumbnailChild&) = delete;

    // The thumbnail of the file at size, into jpeg when Made.
    Outcome Make(const QString& path, int size, QByteArray& jpeg);

    // The helper program; tests point it elsewhere, an empty text restores the one in the program folder.
    static QString Program();
    static void SetProgram(const QString& program);

private:
    bool start();
    void end();

    const int m_deadlineMs;
    std::unique_ptr<QProcess> m_process;
};

} // namespace brv
