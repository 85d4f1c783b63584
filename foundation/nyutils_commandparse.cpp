// The meta-quote command parser: "name arg arg" or "name(arg, arg)". Arguments are split with the
// quote-aware splitter, so a quoted argument may hold the separator; one pair of surrounding quotes
// is then removed. Pure; safe on any thread.

#include "foundation/nyutils_commandparse.h"

#include "foundation/nyutils_mini.h"

void ParseCommand(const std::string &text, std::string &name, std::vector<std::string> &args,
                  std::string &argText) {
    name.clear();
    args.clear();
    argText.clear();

    char separator = ' ';
    const size_t i = text.find_first_of(" (");
    if (i == std::string::npos) {
        name = text;
    } else {
        if (text[i] == '(')
            separator = ',';
        name = text.substr(0, i);
        argText = text.substr(i + 1);
        if (text.back() == ')' && !argText.empty())
            argText.pop_back();
    }
    name = LowerAscii(name);
    TrimWhitespace(name);
    TrimWhitespace(argText);

    std::string rest = argText;
    std::string item;
    while (SplitOffToken(rest, item, separator)) {
        TrimWhitespace(item);
        if (item.size() > 1 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        args.push_back(item);
    }
}
