#include "InvitationTemplates.h"

#include <QDir>
#include <QFile>

namespace brv {

namespace {

const QString kInclude = QStringLiteral("||TEMPLATE:");
const QString kDelimiter = QStringLiteral("||");

bool isPlainFileName(const QString& name) {
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Line breaks become "<br />".
QString withLineBreakTags(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"))
        .replace(QLatin1Char('\n'), QStringLiteral("<br />"));
}

// Plain text made safe to stand in HTML, its line breaks kept.
QString htmlText(const QString& text) {
    return withLineBreakTags(text.toHtmlEscaped());
}

} // namespace

InvitationTemplates::InvitationTemplates(QString folder) : m_folder(std::move(folder)) {}

QString InvitationTemplates::readTemplate(const QString& name) const {
    const QDir folder(m_folder);
    const QStringList entries = folder.entryList(QDir::Files);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(folder.filePath(entry));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return {};
}

QString InvitationTemplates::ExpandTemplateFile(const QString& name, const MarkerList& markers) {
    QStringList chain;
    return includeText(name, markers, chain);
}

QString InvitationTemplates::ExpandTemplateText(const QString& text, const MarkerList& markers) {
    QStringList chain;
    return expand(text, markers, chain);
}

QString InvitationTemplates::includeText(const QString& name, const MarkerList& markers, QStringList& chain) {
    if (!isPlainFileName(name)) {
        m_errors << QStringLiteral("The template include \"%1\" is not a template name and was left out.")
                        .arg(name);
        return {};
    }
    if (chain.contains(name.toUpper())) {
        m_errors << QStringLiteral("The template \"%1\" includes itself and was left out.").arg(name);
        return {};
    }
    if (chain.size() >= MaxDepth) {
        m_errors << QStringLiteral(
                        "The template \"%1\" is included more than %2 levels deep and was left out.")
                        .arg(name)
                        .arg(MaxDepth);
        return {};
    }
    chain.append(name.toUpper());
    const QString text = expand(readTemplate(name), markers, chain);
    chain.removeLast();
    return text;
}

QString InvitationTemplates::expand(QString text, const MarkerList& markers, QStringList& chain) {
    for (qsizetype at = text.indexOf(kInclude, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(kInclude, 0, Qt::CaseInsensitive)) {
        const qsizetype nameStart = at + kInclude.size();
        const qsizetype nameEnd = text.indexOf(kDelimiter, nameStart);
        if (nameEnd < 0)
            break;
        const QString include = text.mid(at, nameEnd + kDelimiter.size() - at);
        const QString name = text.mid(nameStart, nameEnd - nameStart);
        const QString marker = kDelimiter + name + kDelimiter;
        const bool isMarker = std::any_of(markers.cbegin(), markers.cend(), [&](const TemplateMarker& entry) {
            return entry.Marker == marker;
        });
        const QString replacement = isMarker ? marker : includeText(name, markers, chain);
        text.replace(include, replacement, Qt::CaseInsensitive);
    }
    for (const TemplateMarker& entry : markers)
        text.replace(entry.Marker, entry.Value);
    return text;
}

MarkerList InvitationTemplates::InvitationMarkers(const InvitationValues& values, InviteMode mode) {
    MarkerList markers = {{QStringLiteral("||CHANNELTITLE||"), values.Title.toHtmlEscaped()},
                          {QStringLiteral("||CHANNELDESCRIPTION||"), htmlText(values.Description)},
                          {QStringLiteral("||BROADCASTERNAME||"), values.Broadcaster.toHtmlEscaped()},
                          {QStringLiteral("||BROADCASTEREMAIL||"), QString()}};
    if (!values.Body.trimmed().isEmpty()) {
        // The editor shows the body as the text being typed; the mail and its preview take its markup.
        const QString body =
            mode == InviteMode::InviteEdit ? htmlText(values.Body) : withLineBreakTags(values.Body);
        const QString expanded = ExpandTemplateText(body, markers);
        markers.append({QStringLiteral("||INVITE_BODY.TEM||"),
                        mode == InviteMode::InviteEdit
                            ? QStringLiteral("<div id=\"msgbody\" class=\"maintext\">%1</div>").arg(expanded)
                            : expanded});
    }
    const QString token = values.TokenPath.toHtmlEscaped();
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
    markers.append({QStringLiteral("||SUBSCRIPTIONURL||"), QStringLiteral("#")});
    markers.append({QStringLiteral("||SHOWSUBSCRIPTIONURL||"),
                    QStringLiteral("&laquo;Subscription URL will appear here.&raquo;")});
    markers.append({QStringLiteral("||TOKENURL||"), token});
    markers.append({QStringLiteral("||CHGTOKENANCHOR||"),
                    edit ? QStringLiteral("<a id=\"%1\" href=\"#%1\">").arg(ChangeTokenId) : QString()});
    markers.append({QStringLiteral("||CHGTOKENTEXT||"),
                    edit ? QStringLiteral("Change representative image") : QString()});
    markers.append({QStringLiteral("||SUGGESTSUBURL||"), QStringLiteral("#")});
    return markers;
}

QString InvitationTemplates::BuildInvitation(const QString& templateName, const InvitationValues& values,
                                             InviteMode mode) {
    return ExpandTemplateFile(templateName, InvitationMarkers(values, mode));
}

QString InvitationTemplates::BodyPart(const QString& page) {
    const qsizetype start = page.indexOf(QStringLiteral("<body>"));
    if (start < 0)
        return page;
    const qsizetype from = start + 6;
    const qsizetype end = page.indexOf(QStringLiteral("</body>"), from);
    return end < 0 ? page.mid(from) : page.mid(from, end - from);
}

} // namespace brv
