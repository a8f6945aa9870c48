/*
 * Reads and writes registry-style settings through SettingsStore, one store per root. Each
 * operation calls SettingsStore::read for its root, and each write reads, changes and writes back
 * the whole SettingsFile. Machine-wide settings may only be read, while the current user's may be
 * created and written. Only text and 32-bit number values are read or written.
 */
#include "Registry.h"

#include "SettingsStore.h"

#include <QtEndian>

namespace brv {

namespace {

SettingsRoot storeRoot(RegRoot root) {
    // Any root other than LocalMachine maps to the user's store.
    return root == RegRoot::LocalMachine ? SettingsRoot::Machine : SettingsRoot::User;
}

QString fullName(const RegKey& key) {
    return SettingsStore::fullKeyName(storeRoot(key.root), key.subKey);
}

} // namespace

qint32 OpenKey(RegRoot root, const QString& subKey, quint32 access, RegKey& key) {
    // The machine-wide settings belong to the installation: the programs may only read them.
    if (root == RegRoot::LocalMachine && (access & ~quint32(KEY_QUERY_VALUE)) != 0)
        return RegAccessDenied;
    if (!SettingsStore::read(storeRoot(root)).hasKey(SettingsStore::fullKeyName(storeRoot(root), subKey)))
        return RegNotFound;
    // Nothing is held open: the RegKey only records root, sub-key and access for later calls.
    key = RegKey{root, subKey, access};
    return RegSuccess;
}

bool QueryValue(RegRoot root, const QString& subKey, const QString& valueName, QVariant& value) {
    RegKey key;
    if (OpenKey(root, subKey, KEY_QUERY_VALUE, key) != RegSuccess)
        return false;
    return QueryValueEx(key, valueName, value) == RegSuccess;
}

qint32 QueryValueEx(const RegKey& key, const QString& valueName, QVariant& value) {
    const auto stored = SettingsStore::read(storeRoot(key.root)).value(fullName(key), valueName);
    if (!stored)
        return RegNotFound;
    switch (stored->type) {
    case SettingsType::Sz:
        // A text stored without even its terminating NUL cannot be read; the default stays.
        if (stored->data.isEmpty())
            return RegSuccess;
        // The last stored byte is taken as the terminator and dropped, so "abc" stored as 4 bytes
        // reads back as "abc".
        value = QString::fromUtf8(stored->data.left(stored->data.size() - 1));
        return RegSuccess;
    case SettingsType::Dword:
        if (stored->data.size() != 4)
            return RegFailed;
        // The bytes are read as little-endian and reinterpreted as signed, so a stored 0xFFFFFFFF
        // reads as -1.
        value = qint32(qFromLittleEndian<quint32>(stored->data.constData()));
        return RegSuccess;
    default:
        // Any other type leaves value untouched.
        return RegUnsupportedType;
    }
}

qint32 SetValueEx(const RegKey& key, const QString& valueName, qint32 type, const QVariant& value) {
    SettingsValue stored;
    // The type is checked before the access, so an unsupported type reports success even on a
    // read-only key.
    if (type == REG_SZ)
        stored = SettingsValue::text(value.toString());
    else if (type == REG_DWORD)
        stored = SettingsValue::dword(quint32(value.toInt()));
    else
        return RegSuccess;
    // A key opened only for reading cannot write.
    if ((key.access & ~quint32(KEY_QUERY_VALUE)) == 0)
        return RegAccessDenied;
    SettingsFile file = SettingsStore::read(storeRoot(key.root));
    file.setValue(fullName(key), valueName, stored);
    return SettingsStore::write(storeRoot(key.root), file) ? RegSuccess : RegFailed;
}

qint32 CreateNewKey(RegRoot root, const QString& subKey) {
    if (root == RegRoot::LocalMachine)
        return RegAccessDenied;
    SettingsFile file = SettingsStore::read(storeRoot(root));
    const QString name = SettingsStore::fullKeyName(storeRoot(root), subKey);
    // An existing key reports success without the store being written again.
    if (file.hasKey(name))
        return RegSuccess;
    file.createKey(name);
    return SettingsStore::write(storeRoot(root), file) ? RegSuccess : RegFailed;
}

bool SetKeyValue(RegRoot root, const QString& subKey, const QString& valueName, const QVariant& value,
                 qint32 type) {
    RegKey key;
    qint32 status = OpenKey(root, subKey, KEY_WRITE_ACCESS, key);
    if (status == RegNotFound) {
        status = CreateNewKey(root, subKey);
        if (status == RegSuccess)
            status = OpenKey(root, subKey, KEY_WRITE_ACCESS, key);
    }
    if (status == RegSuccess)
        status = SetValueEx(key, valueName, type, value);
    return status == RegSuccess;
}

QVariant ReadSetting(RegRoot root, const QString& valueName, const QVariant& defaultValue,
                     const QString& subKey) {
    QVariant value = defaultValue;
    // The result is ignored: value keeps the default unless a text or number was read.
    QueryValue(root, subKey, valueName, value);
    return value;
}

int NumberSetting(RegRoot root, const QString& valueName, int fallback) {
    bool ok = false;
    // A missing value gives an empty QVariant, whose empty text fails toInt() and yields the
    // fallback. A Dword converts to its decimal text, and " 42 " gives 42.
    const int value = ReadSetting(root, valueName).toString().trimmed().toInt(&ok);
    return ok && value != 0 ? value : fallback;
}

bool TextFlag(const QVariant& value) {
    const QString text = value.toString().trimmed().toLower();
    // So "YES" and a stored number 1 are on, but "true" and "2" are off.
    return text == QLatin1String("yes") || text == QLatin1String("1");
}

bool BooleanFlag(const QVariant& value) {
    // A real bool is taken as it is; anything else goes by its text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // "2.5" is on, while "0.0", "no" and empty text are off.
    return ok && number != 0.0;
}

} // namespace brv
