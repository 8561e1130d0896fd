// quoted.cpp: escaping and cutting text from outside before it is printed.
#include "base/quoted.h"

namespace {

std::string quote(std::string_view text, size_t limit, bool keepHighBytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string quoted;
    size_t cut = 0;  // the longest whole-piece prefix that leaves room for "..."
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (quoted.size() <= limit - 3) cut = quoted.size();
        if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c > 0x7F && !keepHighBytes)) {
            quoted += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        } else {
            quoted += ch;
        }
        if (quoted.size() > limit) return quoted.substr(0, cut) + "...";
    }
    return quoted;
}

}  // namespace

std::string quoteText(std::string_view text, size_t limit) {
    return quote(text, limit, false);
}

std::string quoteFileName(std::string_view name) {
    return quote(name, kQuotedFileNameLimit, true);
}
