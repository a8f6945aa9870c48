#pragma once

#include "pages/PageRebuilder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brv {

// The forms of an invitation.
enum class InviteMode : qint32 { InviteMail = 1, InvitePreview = 2, InviteEdit = 3 };

// One marker of a template, "||NAME||", and the text that replaces it.
struct TemplateMarker {
    QString Marker;
    QString Value;
};
using MarkerList = QList<TemplateMarker>;

// What an invitation is made of.
struct InvitationValues {
    QString Title;
    QString Description;
    QString Broadcaster;
    QString TokenPath;
    // The body as edited: the service's markup with line breaks typed; the editing form shows it as text.
    QString Body;
};

// Expands the service's invitation templates, which the channel loading keeps in one folder. An include
// "||TEMPLATE:NAME||" becomes the marker of that name when the marker list has one, otherwise the template
// file of that name in the folder (found without regard to case), itself expanded. A name that is not a
// plain file name is refused; an include loop or nesting deeper than MaxDepth stops that include, and so
// does an include, a marker's value or a template file that would make a text longer than MaxLength. Each
// refusal leaves the include, value or file empty and is listed in errors(); a missing template gives an
// empty text. A template is expanded once in an expansion, however many templates include it, and no text
// of it grows past MaxLength: expanding takes time in proportion to what it reads and makes, never more.
class InvitationTemplates {
public:
    static constexpr int MaxDepth = 16;
    // The longest text an expansion makes, in characters: as long as a page the views show may be.
    static constexpr qsizetype MaxLength = PageRebuilder::MaxLength;
    static inline const QString ChangeTokenId = QStringLiteral("changetoken");

    explicit InvitationTemplates(QString folder);

    QString ExpandTemplateFile(const QString& name, const MarkerList& markers);
    QString ExpandTemplateText(const QString& text, const MarkerList& markers);
    // The page's marker list for a mode; the title, description and broadcaster's name are HTML-escaped.
    MarkerList InvitationMarkers(const InvitationValues& values, InviteMode mode);
    // The named template expanded for the mode.
    QString BuildInvitation(const QString& templateName, const InvitationValues& values, InviteMode mode);
    // The part of the page between "<body>" and "</body>", or all of it.
    static QString BodyPart(const QString& page);

    const QStringList& errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }

private:
    QString expand(const QString& text, const MarkerList& markers, QStringList& chain);
    QString includeText(const QString& name, const MarkerList& markers, QStringList& chain);
    QString replaceMarkers(QString text, const MarkerList& markers);
    void beginExpansion();
    QString readTemplate(const QString& name);

    QString m_folder;
    QStringList m_errors;
    // The folder's files, listed once for each expansion, the templates read from them, and what each
    // became once expanded.
    std::optional<QStringList> m_entries;
    QHash<QString, QString> m_read;
    QHash<QString, QString> m_expanded;
};

} // namespace brv
