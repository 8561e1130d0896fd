// quoted_test.cpp: text from outside made safe to print.
#include "base/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Quoted, ValuesAreEscapedAndCutFileNamesKeepTheirLetters) {
    EXPECT_EQ(quoteText("\x1b]0;pwned\x07"), "\\x1b]0;pwned\\x07");
    // The default limit is 80: 77 characters are kept and the dots fill the last three.
    EXPECT_EQ(quoteText(std::string(10000, 'x')), std::string(77, 'x') + "...");
    EXPECT_EQ(quoteText("caf\xc3\xa9"), "caf\\xc3\\xa9");
    EXPECT_EQ(quoteFileName("/tmp/caf\xc3\xa9/\x1b[2J\x7f.tga"),
              "/tmp/caf\xc3\xa9/\\x1b[2J\\x7f.tga");
    // 1 + 3000 + 1 + 3000 = 6002 characters, past the limit of 4096, so 4093 remain before the
    // dots.
    const std::string deep = "/" + std::string(3000, 'd') + "/" + std::string(3000, 'e');
    EXPECT_EQ(quoteFileName(deep).size(), kQuotedFileNameLimit);
}

}  // namespace
