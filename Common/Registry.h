#pragma once

#include <QString>
#include <QVariant>

namespace brv {

// The settings key of the system and its sub-key.
inline const QString kSettingsKey = QStringLiteral("SOFTWARE\\Brisvane\\Transmitter");
inline const QString kCompressionKey = QStringLiteral("SOFTWARE\\Brisvane\\Transmitter\\Compression");

enum class RegRoot { LocalMachine, CurrentUser };

// Value types; only text and 32-bit numbers are read and written.
enum RegType : qint32 { REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7 };

// Status codes of the registry operations, 0 meaning success.
enum RegStatus : qint32 {
    RegSuccess = 0,
    RegFailed = 1,
    RegNotFound = 2,
    RegAccessDenied = 5,
    RegUnsupportedType = -1,
};

// Access rights asked for when a key is opened.
enum RegAccess : quint32 { KEY_QUERY_VALUE = 0x1, KEY_WRITE_ACCESS = 0x3F };

// An open key. Every operation opens, uses and closes its key; nothing is cached between calls.
struct RegKey {
    RegRoot root = RegRoot::LocalMachine;
    QString subKey;
    quint32 access = KEY_QUERY_VALUE;
};

qint32 OpenKey(RegRoot root, const QString& subKey, quint32 access, RegKey& key);

// True when the key opened and the value was read; value is changed only when a text or number was read,
// so it carries the caller's default in.
bool QueryValue(RegRoot root, const QString& subKey, const QString& valueName, QVariant& value);
qint32 QueryValueEx(const RegKey& key, const QString& valueName, QVariant& value);
// Type 1 writes text, type 4 a 32-bit number; any other type writes nothing and reports success.
qint32 SetValueEx(const RegKey& key, const QString& valueName, qint32 type, const QVariant& value);
qint32 CreateNewKey(RegRoot root, const QString& subKey);
// Creates the key when it is missing, then writes the value.
bool SetKeyValue(RegRoot root, const QString& subKey, const QString& valueName, const QVariant& value,
                 qint32 type);

// A value of the settings key (or of another sub-key), or the default when it cannot be read.
QVariant ReadSetting(RegRoot root, const QString& valueName, const QVariant& defaultValue = {},
                     const QString& subKey = kSettingsKey);

// A whole-number setting, or the fallback when it is missing, 0 or not a number.
int NumberSetting(RegRoot root, const QString& valueName, int fallback);

// The two readings of on/off settings: a text flag is on for "yes" or "1" (trimmed, any case); a boolean
// reading is on for a number other than 0, or a text holding one.
bool TextFlag(const QVariant& value);
bool BooleanFlag(const QVariant& value);

} // namespace brv
