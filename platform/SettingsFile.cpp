/*
 * Reads and writes the registry-export text format as an in-memory list of keys, each holding
 * named values as typed raw bytes. parse first joins continued hex lines, then walks the lines in
 * order while tracking the current section. Values go through setValue, so a repeated section or
 * value name merges into the first match, case ignored. serialize writes keys and entries in
 * insertion order and picks the quoted, dword or hex form for each value. Quoting and unquoting
 * escape only backslash and double quote, so quoted names and text read back as written.
 */
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace brv {

namespace {

const QByteArray kHeader = "Windows Registry Editor Version 5.00";

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Reads a quoted string starting at text[pos] == '"'; returns the position after the closing quote or -1.
qsizetype readQuoted(const QByteArray& text, qsizetype pos, QByteArray& out) {
    out.clear();
    // A backslash takes the next byte as it is, so "a\"b" yields a"b; text with no closing quote
    // gives -1.
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (c == '"') {
            return i + 1;
        } else {
            out += c;
        }
    }
    return -1;
}

QByteArray quote(const QByteArray& raw) {
    QByteArray out = "\"";
    for (const char c : raw) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<QByteArray> parseHexBytes(const QByteArray& list) {
    QByteArray bytes;
    // Empty items are skipped, so a trailing comma or a bare "hex:" is accepted; an item that is
    // not hex or is above ff rejects the whole value.
    for (const QByteArray& part : list.split(',')) {
        const QByteArray item = part.trimmed();
        if (item.isEmpty())
            continue;
        bool ok = false;
        const uint b = item.toUInt(&ok, 16);
        if (!ok || b > 0xFF)
            return std::nullopt;
        bytes += char(b);
    }
    return bytes;
}

std::optional<SettingsValue> parseData(const QByteArray& data) {
    if (data.startsWith('"')) {
        QByteArray text;
        if (readQuoted(data, 0, text) < 0)
            return std::nullopt;
        // The bytes between the quotes are kept as read, with one NUL appended, as
        // SettingsValue::text does.
        return SettingsValue{SettingsType::Sz, text + '\0'};
    }
    if (data.startsWith("dword:")) {
        bool ok = false;
        // For example, dword:0000000a gives 10, stored as the bytes 0a 00 00 00.
        const quint32 n = data.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return SettingsValue::dword(n);
    }
    SettingsType type = SettingsType::Binary;
    QByteArray list;
    if (data.startsWith("hex:")) {
        list = data.mid(4);
    } else if (data.startsWith("hex(")) {
        const qsizetype close = data.indexOf("):");
        if (close < 0)
            return std::nullopt;
        bool ok = false;
        // The number in the parentheses is read as hex and becomes the type as it stands, so
        // hex(2):41,00 gives ExpandSz with the bytes 41 00.
        const quint32 t = data.mid(4, close - 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        type = SettingsType(t);
        list = data.mid(close + 2);
    } else {
        return std::nullopt;
    }
    const auto bytes = parseHexBytes(list);
    if (!bytes)
        return std::nullopt;
    return SettingsValue{type, *bytes};
}

QByteArray hexList(const QByteArray& bytes) {
    QByteArrayList items;
    for (const char c : bytes)
        items << QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return items.join(',');
}

QByteArray serializeData(const SettingsValue& v) {
    // Only text with exactly one NUL, at its end, and no line break is written quoted; other Sz
    // values go out as hex(1), so their bytes survive a reparse.
    const bool plainText = v.type == SettingsType::Sz && v.data.endsWith('\0') && v.data.count('\0') == 1 &&
                           !v.data.contains('\n') && !v.data.contains('\r');
    if (plainText)
        return quote(v.data.left(v.data.size() - 1));
    // A DWORD of any other length falls through to hex(4).
    if (v.type == SettingsType::Dword && v.data.size() == 4)
        return "dword:" +
               QByteArray::number(qFromLittleEndian<quint32>(v.data.constData()), 16).rightJustified(8, '0');
    if (v.type == SettingsType::Binary)
        return "hex:" + hexList(v.data);
    // The type number is written in lowercase hex without padding, so MultiSz becomes hex(7).
    return "hex(" + QByteArray::number(quint32(v.type), 16) + "):" + hexList(v.data);
}

// Joins the continuation lines of hex lists ("...,\" followed by an indented line).
QByteArrayList logicalLines(const QByteArray& text) {
    QByteArrayList lines;
    QByteArray current;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!current.isEmpty())
            line = line.trimmed();
        const bool continues = line.endsWith('\\') && (!current.isEmpty() || line.contains("=hex"));
        if (continues) {
            current += line.left(line.size() - 1);
            continue;
        }
        lines << current + line;
        current.clear();
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

} // namespace

SettingsValue SettingsValue::text(const QString& value) {
    return {SettingsType::Sz, value.toUtf8() + '\0'};
}

SettingsValue SettingsValue::dword(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return {SettingsType::Dword, bytes};
}

SettingsFile SettingsFile::parse(const QByteArray& text) {
    SettingsFile file;
    Key* key = nullptr;
    for (const QByteArray& raw : logicalLines(text)) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line == kHeader)
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString name = QString::fromUtf8(line.mid(1, line.size() - 2));
            file.createKey(name);
            key = file.findKey(name);
            continue;
        }
        // Value lines before the first section have no key to go to and are dropped.
        if (!key)
            continue;
        QString name;
        qsizetype pos = 0;
        if (line.startsWith('@')) {
            // "@" names the key's default value, which is stored under the empty name.
            pos = 1;
        } else if (line.startsWith('"')) {
            QByteArray quoted;
            pos = readQuoted(line, 0, quoted);
            if (pos < 0)
                continue;
            name = QString::fromUtf8(quoted);
        } else {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=')
            continue;
        const auto value = parseData(line.mid(pos + 1).trimmed());
        if (!value)
            continue;
        // Through setValue, a value name repeated in any case replaces the earlier value but keeps
        // the first spelling.
        file.setValue(key->name, name, *value);
    }
    return file;
}

SettingsFile SettingsFile::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

QByteArray SettingsFile::serialize() const {
    QByteArray out = kHeader + "\n";
    for (const Key& key : m_keys) {
        out += "\n[" + key.name.toUtf8() + "]\n";
        for (const Entry& e : key.entries) {
            out += e.name.isEmpty() ? QByteArray("@") : quote(e.name.toUtf8());
            out += '=' + serializeData(e.value) + '\n';
        }
    }
    return out;
}

bool SettingsFile::save(const QString& path) const {
    // The folder is made first, so a first save into a missing folder can succeed.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(serialize());
    // commit puts the written text in place of the old file; when it fails, the old file is kept.
    return f.commit();
}

bool SettingsFile::hasKey(const QString& key) const {
    return findKey(key) != nullptr;
}

void SettingsFile::createKey(const QString& key) {
    if (!findKey(key))
        m_keys.push_back(Key{key, {}});
}

std::optional<SettingsValue> SettingsFile::value(const QString& key, const QString& name) const {
    const Key* k = findKey(key);
    if (!k)
        return std::nullopt;
    for (const Entry& e : k->entries) {
        // Names match without regard to case, so "count" finds "Count".
        if (sameName(e.name, name))
            return e.value;
    }
    return std::nullopt;
}

void SettingsFile::setValue(const QString& key, const QString& name, const SettingsValue& value) {
    createKey(key);
    Key* k = findKey(key);
    for (Entry& e : k->entries) {
        if (sameName(e.name, name)) {
            e.value = value;
            return;
        }
    }
    k->entries.push_back(Entry{name, value});
}

QStringList SettingsFile::keys() const {
    QStringList names;
    for (const Key& k : m_keys)
        names << k.name;
    return names;
}

SettingsFile::Key* SettingsFile::findKey(const QString& key) {
    for (Key& k : m_keys) {
        if (sameName(k.name, key))
            return &k;
    }
    return nullptr;
}

const SettingsFile::Key* SettingsFile::findKey(const QString& key) const {
    // One search serves both overloads; the const one only reads through the returned pointer.
    return const_cast<SettingsFile*>(this)->findKey(key);
}

} // namespace brv
