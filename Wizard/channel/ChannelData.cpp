/*
 * Loads one folder's channel into the wizard's shared state, media list and subscriber list, then
 * writes the edited channel and items back to the database. LoadChannel fills the media rows from
 * the database first, because the reply's MEDIA elements can only reach rows that already exist.
 * It then merges the service's reply when a connection is given, and finally fills the title and
 * description from the stored channel row. SaveChannelInfo and SaveItemInfo write the state and
 * the media rows back through the settings' connection.
 */
#include "ChannelData.h"

#include "FolderPreparation.h"
#include "MediaListModel.h"
#include "Standard_Functions.h"
#include "Subscribers.h"
#include "TokenImage.h"
#include "cConnect.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>

namespace brv {

namespace {

// Lowercases everything, then uppercases a letter only at the start or right after whitespace. For
// example, "my FOLDER" gives "My Folder". "(abc" stays "(abc", because the "(" clears wordStart
// before the letter is reached.
QString properCase(const QString& text) {
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = c.isSpace();
    }
    return result;
}

// The item key of a MEDIA element: the part after "-", "\" standing for a minus sign.
std::optional<qint32> mediaKey(const QString& name) {
    // For example, "MEDIAT-\5" gives "\5", which becomes "-5" and so key -5. A name with no dash,
    // or a tail that is not an integer, gives no key.
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return std::nullopt;
    QString key = name.mid(dash + 1);
    key.replace(QLatin1Char('\\'), QLatin1Char('-'));
    bool ok = false;
    const qint32 value = key.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// Maps the six-character prefix of a MEDIA element name to a model column. Any other prefix gives
// -1, and the caller then drops the element.
int mediaColumn(const QString& prefix) {
    if (prefix == QLatin1String("MEDIAS"))
        return MediaListModel::Sequence;
    if (prefix == QLatin1String("MEDIAK"))
        return MediaListModel::Rep;
    if (prefix == QLatin1String("MEDIAT"))
        return MediaListModel::Title;
    if (prefix == QLatin1String("MEDIAD"))
        return MediaListModel::Description;
    if (prefix == QLatin1String("MEDIAL"))
        return MediaListModel::Link;
    return -1;
}

} // namespace

ChannelData::ChannelData(const Settings& settings, ChannelState& state, MediaListModel& media,
                         Subscribers& subscribers)
    : m_settings(settings), m_state(state), m_media(media), m_subscribers(subscribers) {}

// Replaces only these four exact spellings, so "<Br>" or "<br />" are left as they are.
QString ChannelData::BreakTagsToCrLf(QString text) {
    for (const char* tag : {"<br/>", "<BR/>", "<BR>", "<br>"})
        text.replace(QLatin1String(tag), QStringLiteral("\r\n"));
    return text;
}

// The subscribers are started for this folder before anything else. The stored items are listed
// before the reply is merged, so its MEDIA elements find their rows. Without a connection the rows
// are only sorted, since ApplyChannelReply sorts them otherwise.
void ChannelData::LoadChannel(cConnect* connect) {
    m_subscribers.StartChannel(m_state.FolderKey);
    FillItemList();
    if (connect)
        GetChannelInfo(*connect);
    else
        m_media.SortBySequence();
    FillChannelDetails();
}

void ChannelData::FillItemList() {
    // chosen is the index of the row the model marked as the token, or negative when no row is
    // marked. Only a marked row replaces TokenPath.
    const int chosen = m_media.FillItemList(m_settings.Conn, m_state.FolderKey);
    if (chosen >= 0)
        m_state.Values.TokenPath =
            PrepareTokenImage(m_media.row(chosen).FileName, m_state.FolderPath, m_settings.MiscPath);
}

void ChannelData::GetChannelInfo(cConnect& connect) {
    connect.GetChannelInfo(0, m_state.FolderKey);
    // In debug mode the raw reply is also saved as site.xml in MiscPath.
    if (m_settings.DebugMode)
        writeDebugCopy(QStringLiteral("site.xml"), connect.Response.xml);
    ApplyChannelReply(connect.Response);
}

// Only the first PATH element decides. It matches when, trimmed and compared case-insensitively,
// it equals the folder or the folder in brackets. For example, folder "C:\Docs" matches
// "[c:\docs]". A reply with no PATH element is taken as this folder's.
bool ChannelData::replyBelongsToFolder(const cResponse& reply) const {
    for (const cReponseElement& element : reply.Elements) {
        if (element.Name.toUpper() != QLatin1String("PATH"))
            continue;
        const QString held = element.Value.trimmed().toUpper();
        const QString folder = m_state.FolderPath.trimmed().toUpper();
        return held == folder || held == QLatin1Char('[') + folder + QLatin1Char(']');
    }
    return true;
}

void ChannelData::applyMediaElement(const QString& name, const QString& value) {
    const QString prefix = name.left(6);
    const int column = mediaColumn(prefix);
    const std::optional<qint32> key = mediaKey(name);
    // A Rep element acts only when its value is exactly "Y". Unknown prefixes and unparsable keys
    // are ignored.
    if (column < 0 || !key || (column == MediaListModel::Rep && value != QLatin1String("Y")))
        return;
    const int row = m_media.rowOfKey(*key);
    // A key with no row is added only when it is negative, as a web-only item. An unknown positive
    // key is dropped.
    if (row < 0) {
        if (*key < 0)
            m_media.AddWebMedia(*key, column, value);
        return;
    }
    switch (column) {
    case MediaListModel::Sequence:
        m_media.SetCell(row, column, value);
        break;
    case MediaListModel::Rep:
        m_media.SetTokenFlag(row);
        m_state.Values.TokenPath =
            PrepareTokenImage(m_media.row(row).FileName, m_state.FolderPath, m_settings.MiscPath);
        break;
    case MediaListModel::Title:
        m_media.SetCell(row, column, value.trimmed());
        // Tag "1" marks a row the service already knows; SaveItemInfo relies on it to choose
        // between changed and new.
        m_media.SetTag(row, QStringLiteral("1"));
        break;
    default:
        m_media.SetCell(row, column, value.trimmed());
    }
}

// Channel fields and media are merged only from a reply for this folder. Address book entries,
// templates, subject, broadcaster and token settings are taken from every reply.
void ChannelData::ApplyChannelReply(const cResponse& reply) {
    if (replyBelongsToFolder(reply)) {
        if (m_settings.DebugMode)
            writeDebugCopy(QStringLiteral("chaninfo.xml"), reply.xml);
        for (const cReponseElement& element : reply.Elements) {
            const QString name = element.Name.toUpper();
            if (name == QLatin1String("TITLE"))
                m_state.Title = element.Value;
            else if (name == QLatin1String("DESCRIPTION"))
                m_state.Description = BreakTagsToCrLf(element.Value);
            else if (name == QLatin1String("INVITEE"))
                m_subscribers.AddExistingInvitee(element.Value);
            else if (name == QLatin1String("TURBO"))
                m_state.Turbo = element.Value == QLatin1String("YES");
            else if (name.startsWith(QLatin1String("MEDIA")))
                applyMediaElement(name, element.Value);
        }
    }
    // Sorting follows the merge, so sequence values from the reply decide the order.
    m_media.SortBySequence();
    QString subject;
    QString broadcaster;
    for (const cReponseElement& element : reply.Elements) {
        const QString name = element.Name.toUpper();
        if (name == QLatin1String("ADDRESSBOOK"))
            m_subscribers.AddToAddressBook(element.Value);
        else if (name == QLatin1String("INVITETEMPLATE"))
            writeTemplate(QStringLiteral("INVITATION.TEM"), element.Value);
        else if (name == QLatin1String("INVITEFOOTERTEMPLATE"))
            writeTemplate(QStringLiteral("INVITE_FOOTER.TEM"), element.Value);
        else if (name == QLatin1String("INVITEBODYTEMPLATE"))
            m_state.BodyTemplate = element.Value;
        else if (name == QLatin1String("SUBJECT"))
            subject = element.Value;
        else if (name == QLatin1String("BROADCASTER"))
            broadcaster = m_state.Broadcaster = element.Value;
        else if (name == QLatin1String("CHANNELTOKENPATH"))
            m_state.Values.TokenPath = element.Value;
        else if (name == QLatin1String("CHANNELTOKENTYPE"))
            m_state.Values.TokenType = element.Value.trimmed().toInt() == -1
                                           ? TokenType::TokenMediaItem
                                           : TokenType(element.Value.trimmed().toInt());
    }
    // For example, "News from ||BROADCASTERNAME||" with broadcaster "Radio" gives "News from
    // Radio". With no BROADCASTER element, the placeholder is replaced by an empty string.
    m_state.SubjectTemplate = subject.replace(QStringLiteral("||BROADCASTERNAME||"), broadcaster);
    // The service names the image file by its path; its bytes go out with the next content index, so only
    // a file that really is an image is taken.
    if (m_state.Values.TokenType == TokenType::TokenImageFile && !IsLoadableImage(m_state.Values.TokenPath))
        m_state.Values.TokenPath.clear();
}

// The default title is the folder's file name in proper case. With no channel row, Title becomes
// that default, even if the reply set one. Otherwise the stored title and description fill only
// fields that are still blank.
void ChannelData::FillChannelDetails() {
    const QVariant folder = m_settings.Conn.scalar(
        QStringLiteral("select [folder] from folders where [key]=?"), {m_state.FolderKey});
    if (folder.isValid())
        m_state.DefaultTitle = properCase(GetFileName(NullToString(folder)));
    QSqlQuery channel = m_settings.Conn.query(
        QStringLiteral("select [title], [description] from channels where [folderkey]=?"),
        {m_state.FolderKey});
    if (!channel.next()) {
        m_state.Title = m_state.DefaultTitle;
        return;
    }
    if (m_state.Title.trimmed().isEmpty())
        m_state.Title = NullToString(channel.value(0));
    if (m_state.Description.trimmed().isEmpty())
        m_state.Description = BreakTagsToCrLf(NullToString(channel.value(1)));
}

// Updates the folder's existing channel row, or inserts one when there is none. Either way the row
// is flagged changed.
bool ChannelData::SaveChannelInfo(const QString& inviteList, const QString& message, QString& error) {
    DbConnection& db = m_settings.Conn;
    const QVariant key =
        db.scalar(QStringLiteral("select [key] from channels where [folderkey]=?"), {m_state.FolderKey});
    const QVariantList values = {m_state.Title, m_state.Description,  inviteList, m_state.Subject,
                                 message,       m_state.Turbo ? 1 : 0};
    bool ok;
    if (key.isValid())
        ok = db.exec(QStringLiteral("update channels set [title]=?, [description]=?, [invitationlist]=?, "
                                    "[invitationsubject]=?, [invitationmessage]=?, [changed]=1, [turbo]=? "
                                    "where [key]=?"),
                     values + QVariantList{key});
    else
        ok = !db.lastFailed() &&
             db.exec(
                 QStringLiteral("insert into channels ([title], [description], [invitationlist], "
                                "[invitationsubject], [invitationmessage], [changed], [turbo], [folderkey]) "
                                "values (?, ?, ?, ?, ?, 1, ?, ?)"),
                 values + QVariantList{m_state.FolderKey});
    if (!ok)
        error = db.lastError();
    return ok;
}

// WebItems is rebuilt from the rows with negative keys, each stored with its key made positive.
// Every other row updates its files row, and the loop stops at the first database failure.
bool ChannelData::SaveItemInfo(QString& error) {
    DbConnection& db = m_settings.Conn;
    m_state.Values.WebItems.clear();
    for (const MediaRow& row : m_media.rows()) {
        const qint32 sequence = row.Sequence.toInt();
        if (row.Key < 0) {
            cVirtualItem item;
            item.Key = -row.Key;
            item.Title = row.Title;
            item.Description = row.Description;
            item.Link = row.Link;
            item.Sequence = sequence;
            item.IsToken = row.Rep;
            m_state.Values.WebItems.append(item);
            continue;
        }
        QSqlQuery stored =
            db.query(QStringLiteral(
                         "select [title], [description], [sequence], [tokenmedia] from files where [key]=?"),
                     {row.Key});
        // A file row that no longer exists is skipped, unless the lookup itself failed.
        if (!stored.next()) {
            if (db.lastFailed())
                break;
            continue;
        }
        bool changed = false;
        // Only rows known to the service are compared. For example, stored sequence 3 against row
        // sequence "4" counts as changed. An empty sequence text becomes 0.
        if (row.Tag == QLatin1String("1"))
            changed = stored.value(2).isNull() || stored.value(2).toInt() != sequence ||
                      (stored.value(3).toInt() != 0) != row.Rep ||
                      NullToString(stored.value(0)).trimmed() != row.Title.trimmed() ||
                      NullToString(stored.value(1)).trimmed() != row.Description.trimmed();
        // A change of the file itself that waits for the service goes with the channel.
        db.exec(QStringLiteral("update files set [title]=?, [description]=?, [sequence]=?, [tokenmedia]=?, "
                               "[changed]=case when ? then 1 else [changed] end, "
                               "[new]=case when ? then 1 else [new] end, [wizardchange]=1 where [key]=?"),
                {row.Title, row.Description, sequence, row.Rep ? 1 : 0, changed ? 1 : 0,
                 row.Tag != QLatin1String("1") ? 1 : 0, row.Key});
        // The update's own result is not used; lastFailed is what stops the loop and makes
        // SaveItemInfo return false.
        if (db.lastFailed())
            break;
    }
    if (db.lastFailed()) {
        error = db.lastError();
        return false;
    }
    return true;
}

bool ChannelData::UndoPreparedFolder(QString& error) {
    DbConnection& db = m_settings.Conn;
    // On failure, the reason is read from the connection's last error.
    const bool ok = FolderPreparation::Undo(db, m_state.FolderKey);
    if (!ok)
        error = db.lastError();
    return ok;
}

void ChannelData::writeTemplate(const QString& fileName, const QString& text) const {
    // QSaveFile replaces the target only on commit. A file that cannot be opened is skipped, and
    // no error is reported.
    QSaveFile file(QDir(m_settings.MiscPath).filePath(fileName));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

// Debug copies go to MiscPath the same way as templates.
void ChannelData::writeDebugCopy(const QString& fileName, const QString& text) const {
    writeTemplate(fileName, text);
}

} // namespace brv
