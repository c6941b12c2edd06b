// vortelle-cat's --help and its manual page (doc/vortelle-cat.1) name the
// same options with the same arguments, and the same exit statuses: a new
// option or status has to reach both.

#include "cli/Options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vortelle {
namespace {

std::string ReadManualPage() {
    std::ifstream in(VORTELLE_DOC_DIR "/vortelle-cat.1");
    EXPECT_TRUE(in) << "cannot open " VORTELLE_DOC_DIR "/vortelle-cat.1";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line of roff as it reads on the page. The font macros (.B, .BI, .BR,
// ...) set their arguments side by side with no space between them; a
// quoted argument keeps its blanks. "\-" is a hyphen, "\f?" a font change.
std::string Rendered(const std::string& Line) {
    std::string text = Line;
    if (std::regex_search(Line, std::regex(R"(^\.[A-Z]{1,2}( |$))"))) {
        text.clear();
        const std::regex argument(R"rx("([^"]*)"|([^ ]+))rx");
        const std::string arguments =
            Line.substr(Line.find(' ') == std::string::npos ? Line.size() : Line.find(' ') + 1);
        for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), argument);
             it != std::sregex_iterator(); ++it) {
            text += (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        }
    }
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    return std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
}

// Each option as "-h, --help" or "--hash SHA1|MD5|none".
std::set<std::string> HelpOptions() {
    std::set<std::string> options;
    std::istringstream help{std::string(HelpText())};
    const std::regex option(R"(^  ((-\w, )?--[\w-]+( [^ ]+)?))");
    for (std::string line; std::getline(help, line);) {
        std::smatch match;
        if (std::regex_search(line, match, option)) {
            options.insert(match[1]);
        }
    }
    return options;
}

// The tag line after each .TP of a section.
std::set<std::string> ManualPageTags(const std::string& Page, const std::string& Section) {
    std::set<std::string> tags;
    std::istringstream in(Page);
    bool inSection = false;
    bool tagNext = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            inSection = line == ".SH " + Section;
        } else if (inSection && line == ".TP") {
            tagNext = true;
        } else if (tagNext) {
            tags.insert(Rendered(line));
            tagNext = false;
        }
    }
    return tags;
}

TEST(ManualPageTest, NamesTheOptionsOfTheHelp) {
    const std::set<std::string> help = HelpOptions();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(ManualPageTags(ReadManualPage(), "OPTIONS"), help);
}

TEST(ManualPageTest, NamesTheExitStatusesOfTheHelp) {
    const std::string help(HelpText());
    std::set<std::string> statuses;
    const std::regex status(R"(\b([0-9]) (if|for)\b)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), status);
         it != std::sregex_iterator(); ++it) {
        statuses.insert((*it)[1]);
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(ManualPageTags(ReadManualPage(), "EXIT STATUS"), statuses);
}

} // namespace
} // namespace vortelle
