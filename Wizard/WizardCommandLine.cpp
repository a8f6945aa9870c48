/*
 * Turns the program's arguments into a WizardRequest. The first word is matched, ignoring case,
 * against a fixed switch table. A switch that takes keys reads the rest of the line as whole
 * numbers joined by ",". Anything that is not a switch becomes the folder-channel path. A refused
 * line comes back as an Invalid request carrying its message, and WizardTitle maps each mode to
 * the title the running wizard is known by.
 */
#include "WizardCommandLine.h"

#include <QRegularExpression>

namespace brv {

namespace {

// How many keys a switch takes: none, a list of any length (an empty one too), or exactly one.
enum class Keys { None, List, One };

struct Switch {
    const char* name;
    WizardMode mode;
    Keys keys;
};

// "/B" and "/BR" both select NewChannel; since names are compared whole, "/B" never matches "/BR"
// and the order of entries does not matter.
const Switch kSwitches[] = {
    {"/F", WizardMode::NewMedia, Keys::List},      {"/DEL", WizardMode::RemoveChannel, Keys::One},
    {"/B", WizardMode::NewChannel, Keys::None},    {"/BR", WizardMode::NewChannel, Keys::None},
    {"/FC", WizardMode::FolderChange, Keys::List},
};

// Returns a pointer into the static table, so it stays valid for the whole run; for example "/fc"
// finds "/FC", and "/X" gives nullptr.
const Switch* findSwitch(const QString& word) {
    for (const Switch& s : kSwitches) {
        if (word.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

WizardRequest refused(const QString& line, const QString& why) {
    WizardRequest request;
    request.Mode = WizardMode::Invalid;
    request.Error =
        QStringLiteral("The wizard cannot work on \"%1\": %2 Nothing was changed.").arg(line, why);
    return request;
}

// Keys joined by "," (blanks around them allowed); empty pieces, as left by odd spacing, are skipped.
bool parseKeys(const QString& text, QList<qint32>& keys) {
    // At most nine digits keeps toInt within qint32; "1234567890", "-5" and "+5" are all refused.
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,9}$"));
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString key = piece.trimmed();
        if (key.isEmpty())
            continue;
        if (!wholeNumber.match(key).hasMatch())
            return false;
        // Keys are appended in order and duplicates are kept.
        keys.append(key.toInt());
    }
    return true;
}

} // namespace

WizardRequest ParseWizardCommandLine(const QStringList& arguments) {
    // The arguments are joined before any check, so both the path mode and the refusal text see
    // the whole line.
    const QString line = arguments.join(QLatin1Char(' '));
    WizardRequest request;
    // An empty argument list also joins to "", so the arguments.first() below is only reached when
    // there is at least one argument.
    if (line.trimmed().isEmpty())
        return request;

    // The switch may arrive as an argument of its own or as the first word of a single argument.
    const QString first = arguments.first().trimmed();
    // Example: the single argument "/F 12, 14" gives blank = 2 and word "/F".
    const qsizetype blank = first.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString word = blank < 0 ? first : first.left(blank);
    const Switch* given = findSwitch(word);
    // A switch without keys that has text after it in the same argument is treated as a path, not
    // a switch.
    if (given && given->keys == Keys::None && blank >= 0)
        given = nullptr; // "/B Music" names a folder
    if (!given) {
        request.Mode = WizardMode::FolderChannel;
        request.Path = line;
        return request;
    }
    request.Mode = given->mode;
    if (given->keys == Keys::None)
        return request;

    // Example: the arguments {"/F 12", "14"} give rest {"12", "14"}, joined as "12,14", which
    // yields Keys [12, 14].
    QStringList rest = arguments.mid(1);
    if (blank >= 0)
        rest.prepend(first.mid(blank + 1));
    const QString keys = rest.join(QLatin1Char(','));
    // On failure, any keys already appended are dropped, because refused builds a fresh request.
    if (!parseKeys(keys, request.Keys))
        return refused(line.trimmed(), QStringLiteral("its keys are not whole numbers."));
    // "/F" or "/FC" with no keys passes with an empty list; "/DEL ," parses to zero keys and is
    // refused here.
    if (given->keys == Keys::One && request.Keys.size() != 1)
        return refused(line.trimmed(), QStringLiteral("it needs exactly one folder key."));
    return request;
}

// RemoveChannel, None and Invalid fall through to the generic title.
QString WizardTitle(WizardMode mode) {
    switch (mode) {
    case WizardMode::NewMedia:
        return QStringLiteral("Brisvane New Media Wizard");
    case WizardMode::NewChannel:
    case WizardMode::FolderChannel:
        return QStringLiteral("Brisvane Channel Wizard");
    case WizardMode::FolderChange:
        return QStringLiteral("Brisvane Folder Change");
    case WizardMode::RemoveChannel:
    case WizardMode::None:
    case WizardMode::Invalid:
        break;
    }
    return QStringLiteral("Brisvane Wizard");
}

} // namespace brv
