// --help is made from the option table; the manual page and the bash, zsh
// and fish completions must name the same options, no more and no fewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/options.h"

namespace kav::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadSource(const std::string& relative) {
  // The source tree as the build knows it: __FILE__ may be relative.
  const fs::path path = fs::path(KAV_SOURCE_DIR) / relative;
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every option named in `text`: "--long" and "-x" words, as `pattern`
// finds them (group 1 is the name without dashes).
std::set<std::string> Found(const std::string& text, const std::string& pattern) {
  std::set<std::string> names;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

std::set<std::string> Table(bool dashes) {
  std::set<std::string> names;
  for (const OptionInfo& o : OptionTable()) {
    names.insert((dashes ? "--" : "") + std::string(o.long_name));
    if (o.short_name) names.insert((dashes ? "-" : "") + std::string(1, o.short_name));
  }
  return names;
}

TEST(OptionTable, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (const OptionInfo& o : OptionTable()) {
    EXPECT_NE(help.find("--" + std::string(o.long_name)), std::string::npos) << o.long_name;
    if (o.short_name) {
      EXPECT_NE(help.find(std::string("-") + o.short_name + ", --"), std::string::npos) << o.short_name;
    }
  }
}

TEST(OptionTable, ManualPageAndCompletionsAgree) {
  const std::set<std::string> table = Table(true);
  // The manual page writes a dash as "\-", options in bold after .B/.BR/.BI.
  std::string man = ReadSource("data/man/kav-cli.1");
  man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
  std::string options = man.substr(man.find(".SH OPTIONS"), man.find(".SH OUTPUT") - man.find(".SH OPTIONS"));
  std::set<std::string> in_man;
  for (const std::string& n : Found(options, R"((?:^|[\s"])(--[a-z][a-z-]*|-[A-Za-z0])(?=[\s"=\[]|$))")) in_man.insert(n);
  EXPECT_EQ(in_man, table) << "manual page";

  const std::string bash = ReadSource("data/completion/kav-cli.bash");
  const std::string words = bash.substr(bash.find("compgen -W '-p"));
  std::set<std::string> in_bash = Found(words.substr(0, words.find("' --")), R"((?:^|[\s'])(--[a-z][a-z-]*|-[A-Za-z0])(?==?[\s']|$))");
  EXPECT_EQ(in_bash, table) << "bash";

  const std::string zsh = ReadSource("data/completion/_kav-cli");
  std::set<std::string> in_zsh = Found(zsh, R"([{,'\)](--[a-z][a-z-]*|-[A-Za-z0])(?=[+=\[,}]))");
  EXPECT_EQ(in_zsh, table) << "zsh";

  const std::string fish = ReadSource("data/completion/kav-cli.fish");
  std::set<std::string> in_fish;
  for (const std::string& n : Found(fish, R"( -l ([a-z][a-z-]*))")) in_fish.insert("--" + n);
  for (const std::string& n : Found(fish, R"( -s ([A-Za-z0]))")) in_fish.insert("-" + n);
  EXPECT_EQ(in_fish, table) << "fish";
}

}  // namespace
}  // namespace kav::cli
