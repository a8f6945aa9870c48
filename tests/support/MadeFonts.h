#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <optional>
#include <utility>

namespace brv::test {

// A font file made from another with particular tables: its family renamed, a table taken away, its table of
// substitutions of another version or naming its scripts by other tags. Each change keeps every table's
// length and place, so the rest of the font reads as before.
class MadeFont {
public:
    explicit MadeFont(const QString& from) {
        QFile file(from);
        if (file.open(QIODevice::ReadOnly))
            m_bytes = file.readAll();
    }

    bool isValid() const { return m_bytes.size() > 12; }

    // Every name of the family, as the table of names spells it in one or two bytes a letter, by another of
    // the same length.
    MadeFont& renamed(const QString& from, const QString& to) {
        replaceAll(from.toLatin1(), to.toLatin1());
        replaceAll(twoBytes(from), twoBytes(to));
        return *this;
    }

    // The table under a tag no program reads.
    MadeFont& without(const char* tag, const char* hiddenAs) {
        if (const auto at = recordOf(tag))
            m_bytes.replace(*at, 4, hiddenAs, 4);
        return *this;
    }

    // The table of substitutions of another major version.
    MadeFont& substitutionsOfVersion(quint16 major) {
        if (const auto table = tableOf("GSUB"))
            qToBigEndian(major, m_bytes.data() + table->first);
        return *this;
    }

    // A script of the table of substitutions under another tag; the list of scripts stays in order where the
    // new tag sorts in the old one's place.
    MadeFont& scriptRenamed(const char* from, const char* to) {
        const auto table = tableOf("GSUB");
        if (!table)
            return *this;
        const qsizetype list = table->first + u16(table->first + 4);
        for (qsizetype i = 0, scripts = u16(list); i < scripts; ++i) {
            const qsizetype record = list + 2 + 6 * i;
            if (m_bytes.mid(record, 4) == from)
                m_bytes.replace(record, 4, to, 4);
        }
        return *this;
    }

    bool write(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(m_bytes) == m_bytes.size();
    }

private:
    static QByteArray twoBytes(const QString& text) {
        QByteArray bytes;
        for (const QChar letter : text) {
            bytes.append(char(letter.unicode() >> 8));
            bytes.append(char(letter.unicode() & 0xFF));
        }
        return bytes;
    }

    void replaceAll(const QByteArray& from, const QByteArray& to) {
        for (qsizetype at = m_bytes.indexOf(from); at >= 0; at = m_bytes.indexOf(from, at + to.size()))
            m_bytes.replace(at, from.size(), to);
    }

    quint16 u16(qsizetype at) const { return qFromBigEndian<quint16>(m_bytes.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromBigEndian<quint32>(m_bytes.constData() + at); }

    // The place of the table's record in the font's directory: a tag, a sum, a place and a length each.
    std::optional<qsizetype> recordOf(const char* tag) const {
        for (qsizetype i = 0, tables = u16(4); i < tables; ++i) {
            const qsizetype record = 12 + 16 * i;
            if (record + 16 <= m_bytes.size() && m_bytes.mid(record, 4) == tag)
                return record;
        }
        return std::nullopt;
    }

    // The table's place and length.
    std::optional<std::pair<qsizetype, qsizetype>> tableOf(const char* tag) const {
        const auto record = recordOf(tag);
        if (!record)
            return std::nullopt;
        return std::pair<qsizetype, qsizetype>(u32(*record + 8), u32(*record + 12));
    }

    QByteArray m_bytes;
};

} // namespace brv::test
