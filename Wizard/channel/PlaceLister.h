#pragma once

#include "FolderListDocument.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

namespace brv {

// Makes folder-listing documents on threads of their own, so that a slow folder (a network share that
// takes its time, a mount that no longer answers) never holds the window up. The newest request wins: the
// document of a request that another has overtaken is dropped when it arrives.
class PlaceLister : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const FolderListXml&)>;

    explicit PlaceLister(QObject* parent = nullptr) : QObject(parent) {}
    // Gives the listings still running a moment to end, so none outlives the program's data by accident.
    ~PlaceLister() override;

    // Lists the place; done runs on this object's thread with the document, unless a newer request came.
    void List(const QString& path, Done done);
    bool Busy() const { return m_busy; }

signals:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    QList<QPointer<QThread>> m_threads;
    quint64 m_latest = 0;
    bool m_busy = false;
};

} // namespace brv
