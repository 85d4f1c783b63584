// WikiQuotes collections ("*.xwqs"): XML saved from the WikiQuotes web site, read with TinyXML into the
// same BookStore fields as a quote file. The document is parsed as UTF-8 whatever it declares, so
// numeric entities become UTF-8 characters; TinyXML's default white-space condensing is kept (a
// newline inside <Text> reads as one space). GUI thread only.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include <malloc.h>

#include <tinyxml.h>

#include "catalogue/bookstore.h"
#include "foundation/nyutils_mini.h"

namespace {

constexpr const char *kWikiQuotesSite = "https://en.wikiquote.org/";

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

// TinyXML's tree costs about this much per element (the element, its attribute set and, mostly, a text
// node), in bytes. A collection as saved has an element for every 60 to 70 bytes, so its tree takes
// about five times the file.
constexpr size_t kTreeBytesPerElement = 384;
// A collection whose tree would take more than this many times its size, plus the slack below, is not
// parsed: a file of nothing but empty elements would take sixty times its size.
constexpr size_t kMaxTreeFactor = 8;
constexpr size_t kTreeSlackBytes = size_t{8} << 20;
// After a collection this large the freed tree is handed back to the system.
constexpr size_t kTrimAfterBytes = size_t{1} << 20;

struct DocumentShape {
    size_t deepest = 0;  // the deepest element nesting
    size_t elements = 0; // elements in all
};

// The shape of a document, its elements told apart as TinyXML does: an element starts with '<' and a
// letter, '_' or a byte above 126; comments, CDATA and other "<!" or "<?" nodes hold no elements.
DocumentShape ShapeOf(std::string_view xml) {
    DocumentShape shape;
    size_t depth = 0;
    size_t &deepest = shape.deepest;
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
            ++shape.elements;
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
    return shape;
}

// TinyXML reads a few bytes past the end of a text that ends inside an entity or a declaration, so the
// text is followed by zero bytes of our own: such a read stays in them.
constexpr size_t kOverreadPadding = 16;

// Parses a collection's bytes (read with kOverreadPadding bytes of room after them) as TinyXML's own
// file reader would, line ends made LF. The line ends are changed in place: a copy would hold the
// file twice while the parser builds its tree beside it.
bool ParseXml(TiXmlDocument &doc, FileBytes &bytes) {
    char *data = bytes.data.get();
    size_t out = 0;
    for (size_t i = 0; i < bytes.size; ++i) {
        if (data[i] != '\r') {
            data[out++] = data[i];
            continue;
        }
        data[out++] = '\n';
        if (i + 1 < bytes.size && data[i + 1] == '\n')
            ++i;
    }
    std::memset(data + out, 0, bytes.size - out + kOverreadPadding);
    bytes.size = out;
    doc.Parse(data, nullptr, TIXML_ENCODING_UTF8);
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

// The parse step: the document of a collection's bytes (read with kOverreadPadding bytes of room after
// them), or why there is none. Refused before the parse are a nesting too deep for TinyXML's recursion
// and a tree too large for the file's size.
bool ParseCollection(FileBytes &bytes, TiXmlDocument &doc, std::string &why) {
    const DocumentShape shape = ShapeOf(bytes.View());
    if (shape.deepest > kMaxNesting)
        return false;
    if (shape.elements > (kMaxTreeFactor * bytes.size + kTreeSlackBytes) / kTreeBytesPerElement) {
        why = "This collection holds too many elements for its size to be read (" +
              std::to_string(shape.elements) + " elements).";
        return false;
    }
    return ParseXml(doc, bytes);
}

} // namespace

bool BookStore::LoadWikiQuotesFile(const std::string &bookPath, BookRead mode) {
    ResetHeader(bookPath);
    path = bookPath;
    std::string fileName = bookPath.substr(bookPath.rfind('/') + 1);
    name = "WikiQuotes collection: '" + fileName + "'";
    description.clear();
    webAddress = kWikiQuotesSite;
    encoding = Encoding::Utf8;

    // Errors are kept as the book's one quote whatever the mode, so the books page counts one entry;
    // the description says why (the error itself, or why the file was not even read) for the info box.
    auto fail = [&](const std::string &error, const std::string &why) {
        KeepOwnQuote(error);
        ++count;
        description = why.empty() ? error : why;
        loaded = false;
        return false;
    };
    const std::string loadError = "ERROR: Failed to load file doc from wikiquotes file '" + bookPath + "'.";

    FileStamp stamp;
    if (const std::string why = CheckBookFile(bookPath, stamp); !why.empty())
        return fail(loadError, why);
    // The same version of a file that failed fails the same way: each pick of its one entry would
    // otherwise read and parse the whole file again.
    if (bookPath == failedParsePath && stamp == failedParseStamp)
        return fail(failedParseError, failedParseWhy);

    if (mode == BookRead::HeaderScan) {
        // A header scan learns nothing from the document (the name is fixed), and parsing it costs far
        // more than reading it: the parse, and any error, come with the first count or full read.
        count = -1;
        return true;
    }

    // Read once, here, to refuse a FIFO, whose read would block; the parser then reads these bytes,
    // not the file again.
    FileBytes bytes;
    if (const std::string why = ReadBookBytes(bookPath, bytes, stamp, kOverreadPadding); !why.empty())
        return fail(loadError, why);
    auto failParse = [&](const std::string &error, const std::string &why) {
        failedParsePath = bookPath;
        failedParseStamp = stamp;
        failedParseError = error;
        failedParseWhy = why;
        return fail(error, why);
    };
    TiXmlDocument doc;
    if (std::string why; !ParseCollection(bytes, doc, why))
        return failParse(loadError, why);
    const size_t fileSize = bytes.size;
    bytes.Reset();
    const TiXmlElement *root = doc.FirstChildElement("ArrayOfQuotePage");
    if (!root)
        return failParse(
            "ERROR: Failed to find expected root node 'ArrayOfQuotePage' from wikiquotes file '" + bookPath +
                "'.",
            {});
    failedParsePath.clear();

    TakeCollectionQuotes(root, mode);
    loaded = mode == BookRead::Full;
    if (loaded && count == 0) {
        KeepOwnQuote("No active quotes found in wikiquotes file " + bookPath + ".");
        count = 1;
    }
    // The tree goes before the quotes' text, grown by doubling, is given its own size.
    doc.Clear();
    if (text.capacity() > text.size() + text.size() / 4)
        text.shrink_to_fit();
    // The tree was a great many small blocks, which the allocator keeps for later use: the process
    // would go on holding the tree's size for the whole run.
    if (fileSize >= kTrimAfterBytes)
        malloc_trim(0);
    return true;
}

void BookStore::TakeCollectionQuotes(const TiXmlElement *root, BookRead mode) {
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
                std::string quoteText = ChildText(quote, "Text");
                if (quoteText.empty())
                    continue;
                if (const std::string info = ChildText(quote, "AdditionalInformation"); !info.empty())
                    quoteText += "\n - " + info;
                // A file saved in a Windows code page without declaring it.
                if (!IsValidUtf8(quoteText))
                    quoteText = Windows1252ToUtf8(quoteText);
                quoteText = CleanupHtmlText(std::move(quoteText));
                TrimWhitespace(quoteText);
                if (quoteText.empty())
                    continue;
                ++count;
                if (mode == BookRead::Full)
                    KeepOwnQuote(quoteText);
            }
        }
    }
}
