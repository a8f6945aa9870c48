/*
 * Tests cResponse::Load, which reads a reply text into Elements (values) and Errors and keeps the
 * text as given in xml. An answer is read from the first element named exactly root, even when
 * other elements enclose it. Each child gives a name, its text, and type and key taken from
 * attributes, and an ERROR tag in any case goes to Errors. A text that fails to read gives no
 * elements and one Site Error holding the whole text. Such failures include empty text, non-XML,
 * any DOCTYPE, nesting too deep, or a child outside the format. Well-formed XML without root gives
 * the Response XML Empty error instead. Every Load replaces the previous result.
 */
#include "cResponse.h"

#include <gtest/gtest.h>
#include <ostream>

namespace brv {

// gtest finds PrintTo by argument-dependent lookup, so it must sit in brv beside the element type.
// It lets a failed list comparison print each element's fields.
[[maybe_unused]] void PrintTo(const cReponseElement& e, std::ostream* out) {
    *out << "{" << e.Name.toStdString() << " = \"" << e.Value.toStdString() << "\", error " << e.IsError
         << ", type " << e.rType << ", key " << e.Key << "}";
}

} // namespace brv

using namespace brv;

namespace {

// Field order in the braces is name, text, error flag, type, key, and type and key default to 0 as
// an absent attribute does.
cReponseElement value(const QString& name, const QString& text, qint32 type = 0, qint32 key = 0) {
    return {name, text, false, type, key};
}

cReponseElement error(const QString& name, const QString& text, qint32 type = 0, qint32 key = 0) {
    return {name, text, true, type, key};
}

// An HTML error page that is not well-formed XML (it has an unclosed br), so it must come back as
// one Site Error carrying the page.
const QString kHtmlPage = "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
                          "<body><h1>Internal Server Error</h1><p>The server failed.<br></p></body></html>\n";

// Elements inside elements, that many levels, around the text.
QString nested(int levels, const QString& text = {}) {
    // For example, nested(2, "x") is <a><a>x</a></a>.
    return QStringLiteral("<a>").repeated(levels) + text + QStringLiteral("</a>").repeated(levels);
}

} // namespace

TEST(ResponseTest, NewReplyIsEmpty) {
    const cResponse response;
    EXPECT_TRUE(response.Elements.isEmpty());
    EXPECT_TRUE(response.Errors.isEmpty());
    EXPECT_EQ(response.xml, "");
}

TEST(ResponseTest, AnswersAreReadIntoValuesAndErrors) {
    struct Case {
        const char* what;
        QString text;
        QList<cReponseElement> elements;
        QList<cReponseElement> errors;
    };
    // From the rows: child tag names are free and only ERROR, in any case, marks an error. Type
    // and key accept a sign and surrounding blanks, so " -4 " gives -4 and "+12" gives 12. A
    // value's text joins nested text, CDATA and decoded entities and drops comments. Only the
    // first root counts, and <Root/> is not a root.
    const QList<Case> cases = {
        {"values around an error",
         "<?xml version=\"1.0\"?>\n<root>\n  <request name=\"upload\" type=\"3\" "
         "key=\"4711\">C:/a.jpg</request>\n"
         "  <ERROR name=\"session\">expired</ERROR>\n  <value name=\"count\">2</value>\n</root>",
         {value("upload", "C:/a.jpg", 3, 4711), value("count", "2")},
         {error("session", "expired")}},
        {"error tags in any case",
         "<root><Error name=\"a\">1</Error><error name=\"b\" key=\"5\"/></root>",
         {},
         {error("a", "1"), error("b", "", 0, 5)}},
        {"nested root found, second root ignored",
         "<reply><head/><root><v name=\"a\">1</v></root><root><v name=\"b\">2</v></root></reply>",
         {value("a", "1")},
         {}},
        {"root without children", "<root/>", {}, {}},
        {"numbers with sign and blanks",
         "<root><v name=\"n\" type=\" -4 \" key=\"+12\"/></root>",
         {value("n", "", -4, 12)},
         {}},
        {"text of nested elements, entities and CDATA",
         "<root><v name=\"t\">a<b>b</b><![CDATA[<c>]]>&amp;&#228;<!-- note --></v></root>",
         {value("t", "ab<c>&\u00e4")},
         {}},
        {"text outside ASCII",
         "<root><v name=\"\u00fcber\">\u6771\u4eac</v></root>",
         {value("\u00fcber", "\u6771\u4eac")},
         {}},
        {"declared encoding of a text already decoded",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root><v name=\"a\">\u00e9t\u00e9</v></root>",
         {value("a", "\u00e9t\u00e9")},
         {}},
        {"empty text", "", {}, {error("Site Error", "")}},
        {"HTML error page", kHtmlPage, {}, {error("Site Error", kHtmlPage)}},
        {"transport failure text",
         "Timeout waiting for site, SendToBRV",
         {},
         {error("Site Error", "Timeout waiting for site, SendToBRV")}},
        {"malformed after the root",
         "<root><v name=\"a\">1</v></root><more>",
         {},
         {error("Site Error", "<root><v name=\"a\">1</v></root><more>")}},
        {"no root",
         "<reply><v name=\"a\">1</v></reply>",
         {},
         {error("Site Error - Response XML Empty", "<reply><v name=\"a\">1</v></reply>")}},
        {"root in other case", "<Root/>", {}, {error("Site Error - Response XML Empty", "<Root/>")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cResponse response;
        response.Load(c.text);
        EXPECT_EQ(response.Elements, c.elements);
        EXPECT_EQ(response.Errors, c.errors);
        // xml holds the input unchanged whether it was read or refused.
        EXPECT_EQ(response.xml, c.text);
    }
}

TEST(ResponseTest, ChildrenOutsideTheFormatSpoilTheWholeAnswer) {
    // A child without a name, a type or key that is not a whole 32-bit number (letters, empty,
    // 2.5, or eleven digits), or a comment, text, instruction or CDATA directly in root refuses
    // the whole answer. The valid children before it are refused too. Comments inside a value's
    // text are accepted, as the table above shows.
    const QList<QString> texts = {
        "<root><v name=\"a\">1</v><v>no name</v><v name=\"c\">3</v></root>",
        "<root><v name=\"a\">1</v><ERROR>no name</ERROR></root>",
        "<root><v name=\"a\" type=\"upload\">1</v></root>",
        "<root><v name=\"a\" key=\"12abc\">1</v></root>",
        "<root><v name=\"a\" key=\"\">1</v></root>",
        "<root><v name=\"a\" key=\"2.5\">1</v></root>",
        "<root><v name=\"a\" type=\"99999999999\">1</v></root>",
        "<root><v name=\"a\">1</v><!-- a comment --></root>",
        "<root><v name=\"a\">1</v>loose text</root>",
        "<root><v name=\"a\">1</v><?pi data?></root>",
        "<root><![CDATA[ ]]><v name=\"a\">1</v></root>",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        cResponse response;
        response.Load(text);
        EXPECT_TRUE(response.Elements.isEmpty());
        EXPECT_EQ(response.Errors, QList<cReponseElement>({error("Site Error", text)}));
    }
}

// Entities can only be declared in a document type, and expanded they could take any amount of memory.
TEST(ResponseTest, AnswersThatDeclareADocumentTypeAreRefused) {
    // Refused even without any entity, and even behind a byte order mark, a declaration and a
    // comment.
    const QList<QString> texts = {
        "<!DOCTYPE root [<!ENTITY e \"v\">]><root><v name=\"n\">&e;</v></root>",
        "<!DOCTYPE root><root><v name=\"n\">1</v></root>",
        "\ufeff<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<!DOCTYPE root [<!ENTITY % p \"\">]>"
        "<root><v name=\"n\">1</v></root>",
        "<!DOCTYPE root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><root><v name=\"n\">&c;&c;&c;&c;</v></root>",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        cResponse response;
        response.Load(text);
        EXPECT_TRUE(response.Elements.isEmpty());
        EXPECT_EQ(response.Errors, QList<cReponseElement>({error("Site Error", text)}));
    }
}

// A value's text is read without recursion, and an answer nested far deeper than any answer is refused as
// soon as the reader gets that deep, wherever the nesting is.
TEST(ResponseTest, AnswersNestedTooDeeplyAreRefused) {
    const QString ok = "<v name=\"ok\">1</v>";
    // The cases go deep inside a value, inside an ERROR, around root, after a complete root, and
    // in a text that never closes. All of them drop the ok value read earlier.
    const QList<QString> texts = {
        "<root>" + ok + "<v name=\"deep\">" + nested(1'000'000, "x") + "</v></root>",
        "<root><ERROR name=\"deep\">" + nested(100'000) + "</ERROR></root>",
        nested(1'000'000, "<root>" + ok + "</root>"),
        "<reply><root>" + ok + "</root>" + nested(1'000'000) + "</reply>",
        "<root>" + ok + "<v name=\"open\">" + QStringLiteral("<a>").repeated(1'000'000),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        cResponse response;
        response.Load(text);
        EXPECT_TRUE(response.Elements.isEmpty());
        EXPECT_EQ(response.Errors, QList<cReponseElement>({error("Site Error", text)}));
    }

    cResponse response;
    // Eight levels around root and eight inside the value are still read, and the text is
    // collected from the innermost element.
    response.Load(nested(8, "<root><v name=\"t\">" + nested(8, "text") + "</v></root>"));
    EXPECT_EQ(response.Elements, QList<cReponseElement>({value("t", "text")}));
    EXPECT_TRUE(response.Errors.isEmpty());
}

// Each Load clears what the previous one read, whether the new text succeeds, fails or holds
// nothing.
TEST(ResponseTest, ReloadReplacesEverything) {
    const QString good = "<root><v name=\"a\">1</v><ERROR name=\"e\">x</ERROR></root>";
    cResponse response;
    response.Load(good);
    ASSERT_EQ(response.Elements.size(), 1);
    ASSERT_EQ(response.Errors.size(), 1);

    response.Load("<root/>");
    EXPECT_TRUE(response.Elements.isEmpty());
    EXPECT_TRUE(response.Errors.isEmpty());
    EXPECT_EQ(response.xml, "<root/>");

    response.Load(good);
    response.Load("not xml");
    EXPECT_TRUE(response.Elements.isEmpty());
    EXPECT_EQ(response.Errors, QList<cReponseElement>({error("Site Error", "not xml")}));

    response.Load(good);
    EXPECT_EQ(response.Elements, QList<cReponseElement>({value("a", "1")}));
    EXPECT_EQ(response.Errors, QList<cReponseElement>({error("e", "x")}));
    EXPECT_EQ(response.xml, good);
}
