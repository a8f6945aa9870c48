#pragma once

#include "pages/WebFiles.h"

#include <QHash>
#include <functional>

namespace brv::test {

// Files from the web as a test hands them over: there when first asked for (by the function given), or on
// their way until the test lets them come or fail.
class FakeWebFiles : public WebFiles {
    Q_OBJECT
public:
    explicit FakeWebFiles(std::function<QByteArray(const QUrl&)> files = {}) : m_files(std::move(files)) {}

    // The file comes only once come() is called for it.
    void hold(const QUrl& url, const QByteArray& file) { m_held.insert(url, file); }
    void come(const QUrl& url) {
        m_came.insert(url, m_held.take(url));
        emit arrived(url);
    }
    void fail(const QUrl& url) {
        m_held.remove(url);
        emit failed(url);
    }

    QByteArray get(const QUrl& url) override {
        if (const auto came = m_came.constFind(url); came != m_came.cend())
            return *came;
        return m_held.contains(url) || !m_files ? QByteArray() : m_files(url);
    }
    bool coming(const QUrl& url) const override { return m_held.contains(url); }
    void want(const QObject* holder, const QSet<QUrl>& files) override { m_wanted.insert(holder, files); }
    // The files the holder last said it needs.
    QSet<QUrl> wanted(const QObject* holder) const { return m_wanted.value(holder); }

private:
    std::function<QByteArray(const QUrl&)> m_files;
    QHash<QUrl, QByteArray> m_held;
    QHash<QUrl, QByteArray> m_came;
    QHash<const QObject*, QSet<QUrl>> m_wanted;
};

} // namespace brv::test
