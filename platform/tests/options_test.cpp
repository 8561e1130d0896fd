// options_test.cpp: the platform options are their rows: the README's table lists the
// same options with the same values, in the same order, and --help has a line for each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Gives the whole README as one string. A file that cannot be opened gives an empty string, so the
// test that searches it fails at its first ASSERT instead of comparing against nothing.
std::string readme() {
    std::string top;
    if (const char* source = std::getenv("ORVAN_TEST_SOURCE_DIR")) {
        top = source;
    } else {
        const std::string self = __FILE__;  // platform/tests/options_test.cpp
        // The last match is cut, so /src/platform/tests/options_test.cpp gives /src, even where a
        // parent folder is also called platform.
        top = self.substr(0, self.rfind("/platform/"));
    }
    std::ifstream in(top + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "--name VALUE" of each row, in order.
std::vector<std::string> rowLabels() {
    int count = 0;
    const PlatformOptionRow* const* rows = platformOptionRows(&count);
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i) {
        // An option with a null value takes no argument, and its label is the name alone, without
        // a trailing space.
        labels.push_back(std::string(rows[i]->name) +
                         (rows[i]->value ? std::string(" ") + rows[i]->value : ""));
    }
    return labels;
}

TEST(PlatformOptionRows, TheReadmeTableListsEveryRowInOrder) {
    const std::string text = readme();
    const size_t table = text.find("Platform options (all start with `--`):");
    ASSERT_NE(table, std::string::npos) << "the README's platform-option table";
    // The table's first column, "| `--name VALUE` | effect |", row after row.
    std::vector<std::string> listed;
    std::istringstream lines(text.substr(table));
    std::string line;
    // Skips the rest of the heading line, so the loop starts on the line below it.
    std::getline(lines, line);
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("| `--", 0) == 0) {
            inTable = true;
            // The search starts at 3, just past the opening backtick, so it finds the closing one:
            // "| `--name VALUE` |" yields "--name VALUE".
            const size_t end = line.find('`', 3);
            listed.push_back(line.substr(3, end - 3));
        } else if (inTable) {
            // The first line that is not an option row ends the table; rows of a later table are
            // not counted.
            break;
        }
    }
    EXPECT_EQ(listed, rowLabels());
}

TEST(PlatformOptionRows, HelpHasALineForEachRowAndEveryRowHasItsText) {
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    ASSERT_NE(out, nullptr);
    platformPrintOptions(out);
    // The stream must be closed before text and length are read: open_memstream brings them up to
    // date only on a flush or close. The buffer is then ours to free.
    std::fclose(out);
    // The leading newline lets the first line of the help match the same "\n  label " pattern as
    // the others.
    const std::string help = "\n" + std::string(text, length);
    std::free(text);
    int count = 0;
    const PlatformOptionRow* const* rows = platformOptionRows(&count);
    for (int i = 0; i < count; ++i) {
        const std::string label = rowLabels()[static_cast<size_t>(i)];
        // The space after the label keeps an option from passing on the strength of a longer one
        // that starts with the same text.
        EXPECT_NE(help.find("\n  " + label + " "), std::string::npos) << label;
        EXPECT_NE(rows[i]->help, nullptr) << label;
        EXPECT_NE(rows[i]->apply, nullptr) << label;
    }
    ASSERT_GT(help.size(), 1u);
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
