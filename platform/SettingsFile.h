#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace brv {

// Value types of the settings store; the numbers are those of the registry it stands in for.
enum class SettingsType : quint32 {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
};

// A stored value keeps its raw bytes, as the registry does: text is UTF-8 with its terminating NUL,
// a DWORD is four little-endian bytes.
struct SettingsValue {
    SettingsType type = SettingsType::None;
    QByteArray data;

    static SettingsValue text(const QString& value);
    static SettingsValue dword(quint32 value);
};

// One settings file in the text format of registry exports:
//   Windows Registry Editor Version 5.00
//   [HKEY_CURRENT_USER\SOFTWARE\Brisvane\Transmitter]
//   "Name"="text"
//   "Count"=dword:0000000a
//   "Other"=hex(2):41,00
// Key and value names compare without regard to case, as in the registry.
class SettingsFile {
public:
    // Parses the text; lines that cannot be understood are skipped, so one bad line loses nothing else.
    static SettingsFile parse(const QByteArray& text);
    // Reads the file; a missing or unreadable file is an empty store.
    static SettingsFile load(const QString& path);

    QByteArray serialize() const;
    // Replaces the file in one step, so a reader never sees half of it.
    bool save(const QString& path) const;

    bool hasKey(const QString& key) const;
    void createKey(const QString& key);
    std::optional<SettingsValue> value(const QString& key, const QString& name) const;
    // Creates the key when it is missing.
    void setValue(const QString& key, const QString& name, const SettingsValue& value);
    QStringList keys() const;

private:
    struct Entry {
        QString name;
        SettingsValue value;
    };
    struct Key {
        QString name;
        std::vector<Entry> entries;
    };

    Key* findKey(const QString& key);
    const Key* findKey(const QString& key) const;

    std::vector<Key> m_keys;
};

} // namespace brv
