#pragma once

#include <QString>
#include <QtGlobal>

namespace brv::test {

// Qt's word for each font it loaded for a script and passed over, while the object lives.
class FontsTried {
public:
    FontsTried() { m_before = qInstallMessageHandler(&FontsTried::heard); }
    ~FontsTried() { qInstallMessageHandler(m_before); }
    static int count() { return tried(); }

private:
    static int& tried() {
        static int count = 0;
        return count;
    }
    static void heard(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QStringLiteral("OpenType support missing")))
            ++tried();
    }
    QtMessageHandler m_before = nullptr;
};

} // namespace brv::test
