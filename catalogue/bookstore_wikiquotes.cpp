// WikiQuotes collections ("*.xwqs"): XML saved from the WikiQuotes web site, read with TinyXML into the
// same BookStore fields as a quote file. The document is parsed as UTF-8 whatever it declares, so
// numeric entities become UTF-8 characters; TinyXML's default white-space condensing is kept (a
// newline inside <Text> reads as one space). GUI thread only.
#include <cstdio>
#include <string>

#include <tinyxml.h>

#include "catalogue/bookstore.h"
#include "foundation/nyutils_mini.h"

namespace {

constexpr const char *kWikiQuotesSite = "https://en.wikiquote.org/";
constexpr const char *kWikiQuotesCaption = "Quotes collected from WikiQuote";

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
        if (std::FILE *file = std::fopen(bookPath.c_str(), "rb")) {
            std::fclose(file);
            count = -1;
            return true;
        }
    }

    TiXmlDocument doc;
    if (!doc.LoadFile(bookPath.c_str(), TIXML_ENCODING_UTF8))
        return fail("ERROR: Failed to load file doc from wikiquotes file '" + bookPath + "'.");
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
