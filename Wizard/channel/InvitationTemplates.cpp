/*
 * Expands invitation templates kept as files in one folder. Each public call first resets the
 * caches for one expansion. expand then scans a text for "||TEMPLATE:NAME||" includes. Each
 * include becomes the literal marker when the marker list has one of that name; otherwise
 * includeText reads and expands the template file. replaceMarkers finally substitutes the marker
 * values. readTemplate and includeText cache by upper-case name for the whole expansion, and chain
 * holds the names currently being expanded, to stop loops and bound the depth. Every refusal is
 * appended to m_errors, which survives later expansions until clearErrors. InvitationMarkers
 * builds a mode's marker list, expanding the body beforehand.
 */
#include "InvitationTemplates.h"

#include <QDir>
#include <QFile>

namespace brv {

namespace {

// The opening is matched without regard to case; the closing "||" is matched literally.
const QString kInclude = QStringLiteral("||TEMPLATE:");
const QString kDelimiter = QStringLiteral("||");

// Refuses blank names, any path separator or colon, and "." or "..", so an include can only name a
// single entry of the folder.
bool isPlainFileName(const QString& name) {
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Line breaks become "<br />".
QString withLineBreakTags(QString text) {
    // "\r\n" is replaced before "\n". Otherwise "a\r\nb" would keep its "\r" and give "a\r<br />b"
    // instead of "a<br />b".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"))
        .replace(QLatin1Char('\n'), QStringLiteral("<br />"));
}

// Plain text made safe to stand in HTML, its line breaks kept.
QString htmlText(const QString& text) {
    // Escaping comes first so that the added "<br />" tags are not escaped themselves.
    return withLineBreakTags(text.toHtmlEscaped());
}

// An include as it stands in a text: from its "||TEMPLATE:" to past its closing "||".
struct Include {
    // Index of the opening "||".
    qsizetype start;
    // One past the closing "||".
    qsizetype end;
    // The text between "||TEMPLATE:" and the closing "||"; it can never contain "||".
    QString name;
};

QList<Include> includesOf(const QString& text) {
    QList<Include> includes;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(kInclude, from, Qt::CaseInsensitive);
        // Computed even when nothing was found, but then unused, because nameEnd becomes -1.
        const qsizetype nameStart = at + kInclude.size();
        const qsizetype nameEnd = at < 0 ? -1 : text.indexOf(kDelimiter, nameStart);
        // An opening without a closing "||" ends the scan, and that opening and the rest of the
        // text stay literal.
        if (nameEnd < 0)
            return includes;
        // The search resumes past the closing delimiter, so includes never overlap. In
        // "x||TEMPLATE:a||y" the include runs from 1 to 15, with name "a" at 12.
        from = nameEnd + kDelimiter.size();
        includes.append({at, from, text.mid(nameStart, nameEnd - nameStart)});
    }
}

} // namespace

InvitationTemplates::InvitationTemplates(QString folder) : m_folder(std::move(folder)) {}

QString InvitationTemplates::readTemplate(const QString& name) {
    // Cache key in upper case, matching the case-insensitive file lookup.
    const QString key = name.toUpper();
    if (const auto known = m_read.constFind(key); known != m_read.cend())
        return *known;
    const QDir folder(m_folder);
    // The folder is listed once per expansion; beginExpansion drops the list.
    if (!m_entries)
        m_entries = folder.entryList(QDir::Files);
    QString text;
    // The first entry matching without regard to case is read. A file that cannot be opened gives
    // an empty text.
    for (const QString& entry : *m_entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(folder.filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            break;
        // No character takes more than four bytes: a longer file is refused unread.
        const QByteArray bytes = file.read(MaxLength * 4 + 1);
        text = QString::fromUtf8(bytes);
        // The decoded length is checked as well, in UTF-16 units against MaxLength.
        if (bytes.size() > MaxLength * 4 || text.size() > MaxLength) {
            m_errors << QStringLiteral("The template \"%1\" is longer than %2 characters and was left out.")
                            .arg(name)
                            .arg(MaxLength);
            text.clear();
        }
        break;
    }
    // Misses and refused files are cached as empty too, so each name is looked up and reported
    // once per expansion.
    m_read.insert(key, text);
    return text;
}

// m_errors is left untouched, so messages from earlier expansions remain until clearErrors.
void InvitationTemplates::beginExpansion() {
    // Templates are read afresh for each expansion: the channel loading may have written new ones.
    m_entries.reset();
    m_read.clear();
    m_expanded.clear();
}

QString InvitationTemplates::ExpandTemplateFile(const QString& name, const MarkerList& markers) {
    // The file name goes through includeText, so the plain-name, depth and length rules apply to
    // it like any include.
    beginExpansion();
    QStringList chain;
    return includeText(name, markers, chain);
}

QString InvitationTemplates::ExpandTemplateText(const QString& text, const MarkerList& markers) {
    // The given text is expanded directly; only the includes inside it are looked up as files.
    beginExpansion();
    QStringList chain;
    return expand(text, markers, chain);
}

// The template file of that name, expanded once for the whole expansion: templates that include one another
// many times over cost what each of them makes, not what all their includes would make written out.
QString InvitationTemplates::includeText(const QString& name, const MarkerList& markers, QStringList& chain) {
    const QString key = name.toUpper();
    // A cached result is returned at any depth and from any including template, so a template is
    // expanded at most once per expansion.
    if (const auto known = m_expanded.constFind(key); known != m_expanded.cend())
        return *known;
    if (!isPlainFileName(name)) {
        m_errors << QStringLiteral("The template include \"%1\" is not a template name and was left out.")
                        .arg(name);
        // A bad name is cached as empty so it is reported only once.
        m_expanded.insert(key, {});
        return {};
    }
    // A loop is not cached, so each looping include reports again.
    if (chain.contains(key)) {
        m_errors << QStringLiteral("The template \"%1\" includes itself and was left out.").arg(name);
        return {};
    }
    // Refuses once MaxDepth templates, 16, are already open in the chain.
    if (chain.size() >= MaxDepth) {
        m_errors << QStringLiteral(
                        "The template \"%1\" is included more than %2 levels deep and was left out.")
                        .arg(name)
                        .arg(MaxDepth);
        return {};
    }
    // The name stays on the chain only while its own text is expanded; it is removed before the
    // result is cached.
    chain.append(key);
    const QString text = expand(readTemplate(name), markers, chain);
    chain.removeLast();
    m_expanded.insert(key, text);
    return text;
}

// One pass from the start to the end: what an include became is not searched again. The text's own
// characters are always kept; its includes get what room they leave, in order, so that the text expanded
// is never longer than MaxLength.
QString InvitationTemplates::expand(const QString& text, const MarkerList& markers, QStringList& chain) {
    const QList<Include> includes = includesOf(text);
    // room starts as MaxLength minus the characters that stay, the text without its includes. For
    // example, a 40-character text with one 15-character include leaves MaxLength minus 25.
    qsizetype room = MaxLength - text.size();
    for (const Include& include : includes)
        room += include.end - include.start;
    QString result;
    qsizetype from = 0;
    for (const Include& include : includes) {
        result += QStringView(text).mid(from, include.start - from);
        from = include.end;
        // An include named like a marker becomes that marker. For example,
        // "||TEMPLATE:INVITE_BODY.TEM||" becomes "||INVITE_BODY.TEM||", which replaceMarkers then
        // fills. The comparison is case-sensitive.
        const QString marker = kDelimiter + include.name + kDelimiter;
        const bool isMarker = std::any_of(markers.cbegin(), markers.cend(), [&](const TemplateMarker& entry) {
            return entry.Marker == marker;
        });
        const QString replacement = isMarker ? marker : includeText(include.name, markers, chain);
        // A replacement that does not fit is dropped whole and uses no room, so a later, shorter
        // include may still fit.
        if (replacement.size() > room) {
            m_errors << QStringLiteral("The template include \"%1\" would make the invitation longer than %2 "
                                       "characters and was left out.")
                            .arg(include.name)
                            .arg(MaxLength);
            continue;
        }
        room -= replacement.size();
        result += replacement;
    }
    result += QStringView(text).mid(from);
    // Markers are replaced in the whole result, including what includes brought in. Inserted
    // values are never searched for includes.
    return replaceMarkers(result, markers);
}

QString InvitationTemplates::replaceMarkers(QString text, const MarkerList& markers) {
    for (const TemplateMarker& entry : markers) {
        // grown is occurrences times the change in length, negative for a shorter value. Three
        // "||CHANNELTITLE||" markers (16 characters each) with a 40-character value grow the text
        // by 3 × 24 = 72.
        const qsizetype grown = text.count(entry.Marker) * (entry.Value.size() - entry.Marker.size());
        if (text.size() + grown <= MaxLength) {
            // Replacements run in list order over the whole text, so a value holding a later
            // marker gets that marker replaced too.
            text.replace(entry.Marker, entry.Value);
            continue;
        }
        m_errors << QStringLiteral("The value of \"%1\" would make the invitation longer than %2 characters "
                                   "and was left out.")
                        .arg(entry.Marker)
                        .arg(MaxLength);
        // A value that does not fit is left out, and every occurrence of its marker is removed.
        text.remove(entry.Marker);
    }
    return text;
}

MarkerList InvitationTemplates::InvitationMarkers(const InvitationValues& values, InviteMode mode) {
    // The broadcaster's e-mail marker is always replaced by nothing.
    MarkerList markers = {{QStringLiteral("||CHANNELTITLE||"), values.Title.toHtmlEscaped()},
                          {QStringLiteral("||CHANNELDESCRIPTION||"), htmlText(values.Description)},
                          {QStringLiteral("||BROADCASTERNAME||"), values.Broadcaster.toHtmlEscaped()},
                          {QStringLiteral("||BROADCASTEREMAIL||"), QString()}};
    // A blank body adds no body marker. An include of "INVITE_BODY.TEM" then falls back to the
    // template file of that name.
    if (!values.Body.trimmed().isEmpty()) {
        // The editor shows the body as the text being typed; the mail and its preview take its markup.
        const QString body =
            mode == InviteMode::InviteEdit ? htmlText(values.Body) : withLineBreakTags(values.Body);
        // The body is expanded with only the four markers so far. This is a full expansion that
        // resets the caches and may add errors.
        const QString expanded = ExpandTemplateText(body, markers);
        markers.append({QStringLiteral("||INVITE_BODY.TEM||"),
                        mode == InviteMode::InviteEdit
                            ? QStringLiteral("<div id=\"msgbody\" class=\"maintext\">%1</div>").arg(expanded)
                            : expanded});
    }
    // The token path is HTML-escaped in every mode.
    const QString token = values.TokenPath.toHtmlEscaped();
    // In a mail, the subscription and change-token markers become empty, and only the token and
    // suggestion links are filled.
    if (mode == InviteMode::InviteMail) {
        markers.append({QStringLiteral("||SUBSCRIPTIONURL||"), QString()});
        markers.append({QStringLiteral("||SHOWSUBSCRIPTIONURL||"), QString()});
        markers.append({QStringLiteral("||TOKENURL||"), token});
        markers.append(
            {QStringLiteral("||SUGGESTSUBURL||"),
             QStringLiteral("mailto:?subject=Brisvane%20Subscriber%20Suggestion%20for%20Channel:%20") +
                 values.Title.toHtmlEscaped()});
        markers.append({QStringLiteral("||CHGTOKENANCHOR||"), QString()});
        markers.append({QStringLiteral("||CHGTOKENTEXT||"), QString()});
        return markers;
    }
    const bool edit = mode == InviteMode::InviteEdit;
    // Preview and edit get "#" placeholders for links and a visible placeholder for the
    // subscription URL.
    markers.append({QStringLiteral("||SUBSCRIPTIONURL||"), QStringLiteral("#")});
    markers.append({QStringLiteral("||SHOWSUBSCRIPTIONURL||"),
                    QStringLiteral("&laquo;Subscription URL will appear here.&raquo;")});
    markers.append({QStringLiteral("||TOKENURL||"), token});
    // Only the editing form gets the change-token anchor, whose id and fragment are both
    // ChangeTokenId.
    markers.append({QStringLiteral("||CHGTOKENANCHOR||"),
                    edit ? QStringLiteral("<a id=\"%1\" href=\"#%1\">").arg(ChangeTokenId) : QString()});
    markers.append({QStringLiteral("||CHGTOKENTEXT||"),
                    edit ? QStringLiteral("Change representative image") : QString()});
    markers.append({QStringLiteral("||SUGGESTSUBURL||"), QStringLiteral("#")});
    return markers;
}

QString InvitationTemplates::BuildInvitation(const QString& templateName, const InvitationValues& values,
                                             InviteMode mode) {
    // The markers are built first, expanding the body; ExpandTemplateFile then resets the caches
    // again for the page itself.
    return ExpandTemplateFile(templateName, InvitationMarkers(values, mode));
}

QString InvitationTemplates::BodyPart(const QString& page) {
    // Matches only the exact, case-sensitive "<body>" tag; a tag with attributes finds nothing,
    // and the whole page is returned.
    const qsizetype start = page.indexOf(QStringLiteral("<body>"));
    if (start < 0)
        return page;
    // 6 is the length of "<body>".
    const qsizetype from = start + 6;
    const qsizetype end = page.indexOf(QStringLiteral("</body>"), from);
    // Without a closing tag, the rest of the page after "<body>" is returned.
    return end < 0 ? page.mid(from) : page.mid(from, end - from);
}

} // namespace brv
