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

// The service's answers are a "root" whose children hold text, a few levels at most. An answer nested deeper
// is refused where the reader reaches that depth, before the open elements or the reading of a value's text
// grow with it.
constexpr int kDeepestNesting = 32;

// Reads the next token, keeping depth as the number of elements open. An element opened deeper than any
// answer goes stops the reader with an error.
QXmlStreamReader::TokenType readNextCounted(QXmlStreamReader& reader, int& depth) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::EndElement)
        --depth;
    else if (token == QXmlStreamReader::StartElement && ++depth > kDeepestNesting)
        reader.raiseError(QStringLiteral("Elements nested too deeply"));
    return reader.tokenType();
}

// The text of the element the reader stands on and of every element within it, read up to its end.
QString readText(QXmlStreamReader& reader, int& depth) {
    QString text;
    const int outside = depth - 1;
    while (depth > outside && !reader.atEnd()) {
        switch (readNextCounted(reader, depth)) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += reader.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Reads the child element the reader stands on, up to its end. False when the child breaks the answer
// format (no name, a type or key that is not a whole number).
bool readChild(QXmlStreamReader& reader, int& depth, QList<cReponseElement>& elements,
               QList<cReponseElement>& errors) {
    const QXmlStreamAttributes attributes = reader.attributes();
    cReponseElement element;
    element.IsError = reader.qualifiedName().toString().toUpper() == QLatin1String("ERROR");
    bool valid = attributes.hasAttribute(QLatin1String("name"));
    element.Name = attributes.value(QLatin1String("name")).toString();
    if (attributes.hasAttribute(QLatin1String("type")))
        valid = toWholeNumber(attributes.value(QLatin1String("type")), element.rType) && valid;
    if (attributes.hasAttribute(QLatin1String("key")))
        valid = toWholeNumber(attributes.value(QLatin1String("key")), element.Key) && valid;
    element.Value = readText(reader, depth);
    (element.IsError ? errors : elements).append(element);
    return valid;
}

// Reads the children of the "root" the reader stands on, up to its end. Blank text between them is layout;
// any other node that is not an element breaks the answer format.
bool readChildren(QXmlStreamReader& reader, int& depth, QList<cReponseElement>& elements,
                  QList<cReponseElement>& errors) {
    bool valid = true;
    while (!reader.atEnd()) {
        switch (readNextCounted(reader, depth)) {
        case QXmlStreamReader::EndElement:
            return valid;
        case QXmlStreamReader::StartElement:
            valid = readChild(reader, depth, elements, errors) && valid;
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
    int depth = 0;
    bool rootFound = false;
    bool childrenValid = true;
    while (!reader.atEnd()) {
        readNextCounted(reader, depth);
        if (!rootFound && reader.isStartElement() && reader.qualifiedName() == QLatin1String("root")) {
            rootFound = true;
            childrenValid = readChildren(reader, depth, elements, errors);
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
