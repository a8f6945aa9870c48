#include "cResponse.h"

#include <QXmlStreamReader>

namespace brv {

namespace {

enum class Outcome { Read, NotXml, NoRoot, BadChild };

bool toWholeNumber(QStringView text, qint32& number) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        number = value;
    return ok;
}

// Reads the child element the reader stands on, up to its end. False when the child breaks the answer
// format (no name, a type or key that is not a whole number).
bool readChild(QXmlStreamReader& reader, QList<cReponseElement>& elements, QList<cReponseElement>& errors) {
    const QXmlStreamAttributes attributes = reader.attributes();
    cReponseElement element;
    element.IsError = reader.qualifiedName().toString().toUpper() == QLatin1String("ERROR");
    bool valid = attributes.hasAttribute(QLatin1String("name"));
    element.Name = attributes.value(QLatin1String("name")).toString();
    if (attributes.hasAttribute(QLatin1String("type")))
        valid = toWholeNumber(attributes.value(QLatin1String("type")), element.rType) && valid;
    if (attributes.hasAttribute(QLatin1String("key")))
        valid = toWholeNumber(attributes.value(QLatin1String("key")), element.Key) && valid;
    element.Value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    (element.IsError ? errors : elements).append(element);
    return valid;
}

// Reads the children of the "root" the reader stands on, up to its end. Blank text between them is layout;
// any other node that is not an element breaks the answer format.
bool readChildren(QXmlStreamReader& reader, QList<cReponseElement>& elements,
                  QList<cReponseElement>& errors) {
    bool valid = true;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::EndElement:
            return valid;
        case QXmlStreamReader::StartElement:
            valid = readChild(reader, elements, errors) && valid;
            break;
        case QXmlStreamReader::Characters:
            valid = valid && reader.isWhitespace() && !reader.isCDATA();
            break;
        default:
            valid = false;
            break;
        }
    }
    return valid;
}

// Whether the text is refused before any parsing. One that declares a document type, the only place where
// entities are declared: the service's answers never do, and the reader would expand such entities over and
// over, so that a small answer could take gigabytes; parameter entities expand within the declaration
// already. And one whose first thing after the prolog is no markup, which the reader would take in whole
// before it failed.
bool refusedUnread(QStringView text) {
    qsizetype at = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const auto skipPast = [&](QLatin1StringView start, QLatin1StringView end) {
        if (!text.sliced(at).startsWith(start))
            return false;
        const qsizetype found = text.indexOf(end, at + start.size());
        at = found < 0 ? text.size() : found + end.size();
        return true;
    };
    while (true) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        if (!skipPast(QLatin1StringView("<?"), QLatin1StringView("?>")) &&
            !skipPast(QLatin1StringView("<!--"), QLatin1StringView("-->")))
            break;
    }
    const QStringView rest = text.sliced(at);
    return !rest.startsWith(QLatin1Char('<')) ||
           rest.startsWith(QLatin1StringView("<!DOCTYPE"), Qt::CaseInsensitive);
}

// The whole text is read even after the first "root", so a text that is malformed anywhere is refused.
Outcome parse(const QString& text, QList<cReponseElement>& elements, QList<cReponseElement>& errors) {
    if (refusedUnread(text))
        return Outcome::NotXml;
    QXmlStreamReader reader(text);
    bool rootFound = false;
    bool childrenValid = true;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!rootFound && reader.isStartElement() && reader.qualifiedName() == QLatin1String("root")) {
            rootFound = true;
            childrenValid = readChildren(reader, elements, errors);
        }
    }
    if (reader.hasError())
        return Outcome::NotXml;
    if (!rootFound)
        return Outcome::NoRoot;
    return childrenValid ? Outcome::Read : Outcome::BadChild;
}

cReponseElement failure(const QString& name, const QString& text) {
    cReponseElement element;
    element.Name = name;
    element.Value = text;
    element.IsError = true;
    return element;
}

} // namespace

void cResponse::Load(const QString& cXML) {
    Elements.clear();
    Errors.clear();
    xml = cXML;
    QList<cReponseElement> elements;
    QList<cReponseElement> errors;
    switch (parse(cXML, elements, errors)) {
    case Outcome::Read:
        Elements = std::move(elements);
        Errors = std::move(errors);
        break;
    case Outcome::NoRoot:
        Errors.append(failure(QStringLiteral("Site Error - Response XML Empty"), cXML));
        break;
    case Outcome::NotXml:
    case Outcome::BadChild:
        // A child the format does not allow makes the whole answer unusable: nothing of it is kept.
        Errors.append(failure(QStringLiteral("Site Error"), cXML));
        break;
    }
}

} // namespace brv
