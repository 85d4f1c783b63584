// WikiQuotes collections ("*.xwqs"): XML saved from the WikiQuotes web site, read with TinyXML into the
// same BookStore fields as a quote file. The document is parsed as UTF-8 whatever it declares, so
// numeric entities become UTF-8 characters; TinyXML's default white-space condensing is kept (a
// newline inside <Text> reads as one space). GUI thread only.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <tinyxml.h>

#include "catalogue/bookstore.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"

namespace {

constexpr const char *kWikiQuotesSite = "https://en.wikiquote.org/";
constexpr const char *kWikiQuotesCaption = "Quotes collected from WikiQuote";

// TinyXML parses, and frees, nested elements by recursion: a file nested some ten thousand elements deep
// overflows the stack. Collections nest six deep.
constexpr size_t kMaxNesting = 1000;

// The end of a tag at `from`: its '>', where quoted attribute values may hold '>', "/>" and "</".
size_t TagEnd(std::string_view xml, size_t from) {
    char quote = 0;
    for (size_t k = from; k < xml.size(); ++k) {
        const char c = xml[k];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return k;
        }
    }
    return std::string_view::npos;
}

// The deepest element nesting of a document, told apart as TinyXML does: an element starts with '<'
// and a letter, '_' or a byte above 126; comments, CDATA and other "<!" or "<?" nodes hold no elements.
size_t NestingDepth(std::string_view xml) {
    size_t depth = 0;
    size_t deepest = 0;
    size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos && i + 1 < xml.size()) {
        const auto next = static_cast<unsigned char>(xml[i + 1]);
        size_t end;
        if (xml.compare(i, 4, "<!--") == 0) {
            end = xml.find("-->", i + 4);
            end = end == std::string_view::npos ? end : end + 2;
        } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
            end = xml.find("]]>", i + 9);
            end = end == std::string_view::npos ? end : end + 2;
        } else if (next == '?') {
            end = TagEnd(xml, i + 2);
        } else if (next == '/') {
            depth -= depth > 0 ? 1 : 0;
            end = xml.find('>', i + 2);
        } else if (std::isalpha(next) || next == '_' || next > 126) {
            end = TagEnd(xml, i + 1);
            // An element not closed by "/>" holds what follows; so does a tag the file cuts off.
            if (end == std::string_view::npos || xml[end - 1] != '/')
                deepest = std::max(deepest, ++depth);
        } else {
            end = xml.find('>', i + 1);
        }
        if (end == std::string_view::npos)
            break;
        i = end + 1;
    }
    return deepest;
}

// Parses a collection's bytes as TinyXML's own file reader would, line ends made LF. TinyXML reads a
// few bytes past the end of a text that ends inside an entity or a declaration, so the text is
// followed by zero bytes of our own: such a read stays in them.
bool ParseXml(TiXmlDocument &doc, std::string_view bytes) {
    constexpr size_t kOverreadPadding = 16;
    std::string text;
    text.reserve(bytes.size() + kOverreadPadding);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text += bytes[i];
            continue;
        }
        text += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    text.append(kOverreadPadding, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

// The text of a child element: its first child node when that is text; empty otherwise.
std::string ChildText(const TiXmlElement *parent, const char *childName) {
    const TiXmlElement *child = parent->FirstChildElement(childName);
    if (!child)
        return {};
    const char *text = child->GetText();
    return text ? std::string(text) : std::string();
}

// An absent or empty Selected element takes the item; any other text than exactly "true" drops it.
bool IsSelected(const TiXmlElement *item) {
    const TiXmlElement *selected = item->FirstChildElement("Selected");
    if (!selected)
        return true;
    const char *text = selected->GetText();
    return !text || !*text || std::string(text) == "true";
}

} // namespace

bool BookStore::LoadWikiQuotesFile(const std::string &bookPath, bool keepQuotes, bool countQuotes) {
    ResetHeader(bookPath);
    count = 0;
    path = bookPath;
    std::string fileName = bookPath.substr(bookPath.rfind('/') + 1);
    name = "WikiQuotes collection: '" + fileName + "'";
    description.clear();
    linkText = kWikiQuotesCaption;
    webAddress = kWikiQuotesSite;
    encoding = Encoding::Utf8;

    // Errors are kept as the book's one quote whatever the flags, so the books page counts one entry;
    // the description repeats it for the info box.
    auto fail = [&](const std::string &error) {
        KeepOwnQuote(error);
        ++count;
        description = error;
        loaded = false;
        return false;
    };

    if (!keepQuotes && !countQuotes) {
        // A header scan learns nothing from the document (the name is fixed), and parsing it costs far
        // more than reading it: the parse, and any error, come with the first count or full read.
        if (FileExistsOrUnc(bookPath)) {
            count = -1;
            return true;
        }
    }

    TiXmlDocument doc;
    // Read once, here, to refuse a FIFO, whose read would block, and a nesting too deep for the
    // parser; the parser then reads these bytes, not the file again.
    FileBytes bytes;
    const bool parsable = ReadRegularFileBytes(bookPath, bytes) && NestingDepth(bytes.View()) <= kMaxNesting;
    if (!parsable || !ParseXml(doc, bytes.View()))
        return fail("ERROR: Failed to load file doc from wikiquotes file '" + bookPath + "'.");
    bytes.Reset();
    const TiXmlElement *root = doc.FirstChildElement("ArrayOfQuotePage");
    if (!root)
        return fail("ERROR: Failed to find expected root node 'ArrayOfQuotePage' from wikiquotes file '" +
                    bookPath + "'.");

    if (keepQuotes || countQuotes) {
        for (const TiXmlElement *page = root->FirstChildElement("QuotePage"); page;
             page = page->NextSiblingElement("QuotePage")) {
            if (!IsSelected(page))
                continue;
            for (const TiXmlElement *items = page->FirstChildElement("Items"); items;
                 items = items->NextSiblingElement("Items")) {
                for (const TiXmlElement *quote = items->FirstChildElement("SelectableQuote"); quote;
                     quote = quote->NextSiblingElement("SelectableQuote")) {
                    if (!IsSelected(quote))
                        continue;
                    std::string text = ChildText(quote, "Text");
                    if (text.empty())
                        continue;
                    if (const std::string info = ChildText(quote, "AdditionalInformation"); !info.empty())
                        text += "\n - " + info;
                    // A file saved in a Windows code page without declaring it.
                    if (!IsValidUtf8(text))
                        text = Windows1252ToUtf8(text);
                    text = CleanupHtmlText(std::move(text));
                    TrimWhitespace(text);
                    if (text.empty())
                        continue;
                    ++count;
                    if (keepQuotes)
                        KeepOwnQuote(text);
                }
            }
        }
    }
    loaded = keepQuotes;
    if (keepQuotes && count == 0) {
        KeepOwnQuote("No active quotes found in wikiquotes file " + bookPath + ".");
        count = 1;
    }
    return true;
}
