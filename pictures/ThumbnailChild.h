#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stop_token>

class QDeadlineTimer;
class QProcess;

namespace brv {

// One thumbnail helper process (BRV_Tx_Thumb in the program folder), started with the first picture and kept
// for the next ones: pictures from the user's folders are decoded there, never in the calling program. Each
// picture has a wall-clock deadline besides the helper's own limits on memory and processor time; a helper
// that crashes, runs past the deadline or answers nonsense is ended, and the next picture starts a new one.
// Used on one thread, the one that made it. On the program's main thread the wait for an answer lets events
// run, so windows and bus calls are served while a picture is decoded; elsewhere it blocks.
class ThumbnailChild {
public:
    // The wall-clock time one picture may take before its helper is ended.
    static constexpr int kDeadlineMs = 40000;

    enum class Outcome {
        Made,        // the JPEG thumbnail
        NoPicture,   // refused or unreadable, found out safely
        Failed,      // the helper ended or ran away on this picture
        Unavailable, // no helper could be started: nothing is known of the picture
        Stopped,     // the owner asked it to stop: nothing is known of the picture
    };

    explicit ThumbnailChild(int deadlineMs = kDeadlineMs);
    ~ThumbnailChild();
    ThumbnailChild(const ThumbnailChild&) = delete;
    ThumbnailChild& operator=(const ThumbnailChild&) = delete;

    // The thumbnail of the file at size (MakeJpegThumbnail), into jpeg when Made.
    Outcome Make(const QString& path, int size, QByteArray& jpeg);
    // ShrinkImageFile: Made when it chose the target, also when the target could not be written. No target
    // is left behind by a helper that failed.
    Outcome Shrink(const QString& path, int maxWidth, const QString& target);
    // IsReadablePicture: Made when it is.
    Outcome Check(const QString& path);

    // A stop asked for through the token ends the helper within a moment, whatever the picture.
    void setStop(std::stop_token stop) { m_stop = std::move(stop); }

    // The helper program; tests point it elsewhere, an empty text restores the one in the program folder.
    static QString Program();
    static void SetProgram(const QString& program);

private:
    Outcome ask(quint32 task, int number, const QString& path, const QString& target, QByteArray& bytes);
    // Waits for more of the answer until the deadline; false when none came, the helper ended or a stop
    // was asked for.
    bool awaitOutput(const QDeadlineTimer& deadline);
    bool awaitWithEvents(const QDeadlineTimer& deadline);
    // How long one wait may last: until the deadline, or a moment when a stop can be asked for.
    int waitSlice(const QDeadlineTimer& deadline) const;
    bool start();
    void end();

    const int m_deadlineMs;
    std::unique_ptr<QProcess> m_process;
    std::stop_token m_stop;
};

} // namespace brv
