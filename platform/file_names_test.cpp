#include "platform/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_test_support.h"

namespace qevnet::platform {
namespace {

using testing::ScratchDirectory;
using testing::write_file;

// `count` components of 200 bytes each, joined by '/'.
std::string long_path(int count) {
  std::string path;
  for (int i = 0; i < count; ++i) path += (i ? "/" : "") + std::string(200, 'A');
  return path;
}

TEST(CheckFileName, TellsEmptyInvalidAndValidNames) {
  struct Case {
    std::string name;
    NameCheck check;
  };
  const Case cases[] = {
      {"", NameCheck::empty},
      {"QEVNET.DAT", NameCheck::valid},
      {"qevnet.app", NameCheck::valid},
      {"forms/QEVNET.DAT", NameCheck::valid},
      {"/tmp/QEVNET.DAT", NameCheck::valid},
      {"../QEVNET.DAT", NameCheck::valid},
      {"NAME WITH SPACE", NameCheck::valid},
      {std::string(255, 'A'), NameCheck::valid},
      {std::string("QEV\0NET.DAT", 11), NameCheck::invalid},
      {std::string(256, 'A'), NameCheck::invalid},
      {"forms/" + std::string(256, 'A') + "/X", NameCheck::invalid},
      {long_path(20), NameCheck::valid},
      {long_path(21), NameCheck::invalid},  // 4221 bytes, every component short
      {"forms/", NameCheck::invalid},
      {"/", NameCheck::invalid},
      {".", NameCheck::invalid},
      {"..", NameCheck::invalid},
      {"forms/..", NameCheck::invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(check_file_name(c.name), c.check);
  }
}

TEST(SameNameIgnoringCase, OnlyAsciiLettersFoldTogether) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"QEVNET.DAT", "qevnet.dat", true},
      {"QEVNET.DAT", "Qevnet.Dat", true},
      {"QEVNET.DAT", "QEVNET.DA", false},
      {"QEVNET.DAT", "QEVNET.DAT ", false},
      {"A[", "a{", false},          // '[' and '{' are 32 apart but no letters
      {"@", "`", false},
      {"\xC4", "\xE4", false},      // bytes above 127 never fold
      {"Z", "z", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_name_ignoring_case(c.a, c.b), c.same);
  }
}

TEST(ChooseSpelling, PrefersTheExactSpellingThenTheLowestInByteOrder) {
  struct Case {
    const char* wanted;
    std::vector<std::string> entries;
    const char* chosen;
  };
  const Case cases[] = {
      {"QEVNET.DAT", {}, "QEVNET.DAT"},
      {"QEVNET.DAT", {".", "..", "other"}, "QEVNET.DAT"},
      {"QEVNET.DAT", {"qevnet.dat"}, "qevnet.dat"},
      {"QEVNET.DAT", {"qevnet.dat", "QEVNET.DAT", "Qevnet.Dat"}, "QEVNET.DAT"},
      {"QEVNET.DAT", {"qevnet.dat", "Qevnet.Dat"}, "Qevnet.Dat"},
      {"QEVNET.DAT", {"qevnet.dat", "qEVNET.DAT", "qevnet.daT"}, "qEVNET.DAT"},
      {"qevnet.dat", {"QEVNET.DAT"}, "QEVNET.DAT"},
      {"QEVNET.DAT", {"QEVNET.DAT.BAK", "XQEVNET.DAT"}, "QEVNET.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted + std::string(" among ") + std::to_string(c.entries.size()));
    EXPECT_EQ(choose_spelling(c.wanted, c.entries), c.chosen);
  }
}

TEST(ResolveFileName, FindsTheSpellingInTheNamedDirectory) {
  ScratchDirectory scratch;
  write_file("qevnet.dat", "");
  ::mkdir("forms", 0755);
  write_file("forms/Qevnet.Dat", "");
  write_file("forms/qevnet.dat", "");
  struct Case {
    const char* name;
    const char* resolved;
  };
  const Case cases[] = {
      {"QEVNET.DAT", "qevnet.dat"},
      {"qevnet.dat", "qevnet.dat"},
      {"QEVNET.APP", "QEVNET.APP"},  // none there: created as given
      {"forms/QEVNET.DAT", "forms/Qevnet.Dat"},
      {"forms/qevnet.dat", "forms/qevnet.dat"},
      {"FORMS/QEVNET.DAT", "FORMS/QEVNET.DAT"},  // directories are not folded
      {"missing/QEVNET.DAT", "missing/QEVNET.DAT"},
      {"./QEVNET.DAT", "./qevnet.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_file_name(c.name), c.resolved);
  }
}

TEST(AbsoluteName, PutsTheWorkingDirectoryInFrontOfRelativeNames) {
  ScratchDirectory scratch;
  const std::string directory = std::filesystem::current_path().string();
  EXPECT_EQ(absolute_name("QEVNET.APP"), directory + "/QEVNET.APP");
  EXPECT_EQ(absolute_name("forms/QEVNET.APP"), directory + "/forms/QEVNET.APP");
  EXPECT_EQ(absolute_name("/var/QEVNET.APP"), "/var/QEVNET.APP");
}

}  // namespace
}  // namespace qevnet::platform
