/*
 * Loads the transmitter's settings from the local-machine settings store, reading a main settings
 * key and a compression key. Absent or unparsable numbers become 0, and truth values become bool.
 */
#include "TransmitSettings.h"

#include "Registry.h"

namespace brv {

namespace {

constexpr qint32 kDefaultPollInterval = 1000;

QString text(const QString& name) {
    return ReadSetting(RegRoot::LocalMachine, name, QString()).toString();
}

qint32 number(const QString& name, const QString& subKey = kSettingsKey) {
    bool ok = false;
    // The text is trimmed before parsing: " 42 " reads as 42, and "abc" as 0.
    const qint32 value = ReadSetting(RegRoot::LocalMachine, name, 0, subKey).toString().trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool truth(const QString& name, const QString& subKey = kSettingsKey) {
    return TruthValue(ReadSetting(RegRoot::LocalMachine, name, false, subKey));
}

} // namespace

bool TruthValue(const QVariant& value) {
    // Anything BooleanFlag accepts counts as true, as does the text True in any letter case with
    // surrounding spaces.
    return BooleanFlag(value) ||
           value.toString().trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

TransmitSettings TransmitSettings::Load() {
    TransmitSettings settings;
    settings.URL = text(QStringLiteral("URL"));
    settings.PollURL = text(QStringLiteral("PollURL"));
    settings.UploadURL = text(QStringLiteral("UploadURL"));
    const qint32 interval = number(QStringLiteral("PollInterval"));
    // An absent, unparsable or zero interval falls back to 1000.
    settings.PollInterval = interval == 0 ? kDefaultPollInterval : interval;
    settings.Debug = truth(QStringLiteral("Debug"));
    settings.CompressEnable = truth(QStringLiteral("Enable"), kCompressionKey);
    settings.CompressCutoff = number(QStringLiteral("Cutoff"), kCompressionKey);
    // The exclusions are read as one string that CompressionExcl parses.
    settings.CompressionExcl.Load(
        ReadSetting(RegRoot::LocalMachine, QStringLiteral("Exclusions"), QString(), kCompressionKey)
            .toString());
    return settings;
}

} // namespace brv
