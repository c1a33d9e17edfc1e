// The program as a user installs it: `cmake --install` into a scratch
// prefix, the manual pages as man formats them, and the Debian package that
// CPack makes, unpacked into a scratch root. The installed binaries are run.
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_terminal.h"

namespace qevnet::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string search_path() { return "PATH=/usr/local/bin:/usr/bin:/bin"; }

fs::path tool(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    if (fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
  }
  return name;  // exec fails, and the test says which tool it was
}

// Runs a command to its end, its standard output and error kept apart.
Outcome run(const std::vector<std::string>& argv, std::vector<std::string> environment) {
  const TempDir streams;
  ChildSpec program;
  program.argv = argv;
  program.environment = std::move(environment);
  program.stdout_file = streams / "out";
  program.stderr_file = streams / "err";
  const auto status = wait_child(spawn_child(program), 120s);
  return {status.value_or(-1), read_file(streams / "out"), read_file(streams / "err")};
}

// Every regular file under `root`, as paths relative to it.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// What is installed, relative to the prefix.
const std::set<std::string> installed_files = {
    "bin/qevnet",
    "bin/qevnet-form",
    "bin/qevnet-apps",
    "share/man/man1/qevnet.1.gz",
    "share/man/man1/qevnet-form.1.gz",
    "share/man/man1/qevnet-apps.1.gz",
    "share/doc/qevnet/copyright",
    "share/doc/qevnet/changelog.gz",
    "share/lintian/overrides/qevnet",
    "share/qevnet/QEVNET.DAT",
    "share/qevnet/qevnet-form.txt",
    "share/qevnet/examples/DOOR32.SYS",
    "share/qevnet/examples/DOOR.SYS",
    "share/qevnet/examples/DORINFO1.DEF",
    "share/qevnet/examples/CHAIN.TXT",
    "share/qevnet/examples/CALLINFO.BBS",
    "share/qevnet/examples/SFDOORS.DAT",
};

const std::regex version_line(R"(qevnet [0-9]+\.[0-9]+( \(commit [0-9a-f]{12}(-modified)?\))?\n)");

// Whether the ELF file has no symbol table and no debugging information left.
::testing::AssertionResult stripped(const fs::path& binary) {
  const Outcome sections = run({tool("readelf").string(), "-S", "-W", binary.string()}, {search_path()});
  if (sections.status != 0) return ::testing::AssertionFailure() << "readelf: " << sections.err;
  for (const char* name : {" .symtab ", " .debug_info "}) {
    if (sections.out.find(name) != std::string::npos) {
      return ::testing::AssertionFailure() << binary << " still has" << name;
    }
  }
  return ::testing::AssertionSuccess();
}

void expect_installed_tree(const fs::path& prefix) {
  EXPECT_EQ(files_under(prefix), installed_files);
  for (const char* program : {"bin/qevnet", "bin/qevnet-form", "bin/qevnet-apps"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(stripped(prefix / program));
  }
  const fs::path source_dir = QEVNET_SOURCE_DIR;
  EXPECT_EQ(read_file(prefix / "share/qevnet/QEVNET.DAT"), read_file(source_dir / "demo/QEVNET.DAT"));
  EXPECT_EQ(read_file(prefix / "share/qevnet/qevnet-form.txt"), read_file(source_dir / "demo/qevnet-form.txt"));

  const Outcome version = run({(prefix / "bin/qevnet").string(), "--version"}, program_environment());
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(std::regex_match(version.out, version_line)) << version.out;
  const Outcome help = run({(prefix / "bin/qevnet-form").string(), "--help"}, program_environment());
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: qevnet-form", 0), 0u) << help.out;
  const Outcome apps_help = run({(prefix / "bin/qevnet-apps").string(), "--help"}, program_environment());
  EXPECT_EQ(apps_help.status, 0) << apps_help.err;
  EXPECT_EQ(apps_help.out.rfind("Usage: qevnet-apps", 0), 0u) << apps_help.out;

  // The documents every package carries: the copyright file in the
  // machine-readable format, and this version's changelog, compressed.
  const std::string copyright = read_file(prefix / "share/doc/qevnet/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos) << copyright;
  const Outcome changelog =
      run({tool("gzip").string(), "-dc", (prefix / "share/doc/qevnet/changelog.gz").string()}, {search_path()});
  EXPECT_EQ(changelog.status, 0) << changelog.err;
  const std::string version_text = version.out.substr(7, version.out.find_first_of(" \n", 7) - 7);
  EXPECT_EQ(changelog.out.rfind("qevnet (" + version_text + ") ", 0), 0u) << changelog.out;

  // man finds every page, compressed, in the installed tree.
  for (const char* page : {"qevnet", "qevnet-form", "qevnet-apps"}) {
    SCOPED_TRACE(page);
    const Outcome where =
        run({tool("man").string(), "-M", (prefix / "share/man").string(), "-w", page}, {search_path()});
    EXPECT_EQ(where.status, 0) << where.err;
    EXPECT_EQ(where.out, (prefix / "share/man/man1" / (std::string(page) + ".1.gz")).string() + "\n");
  }
}

TEST(Install, IntoAScratchPrefixWithDestdir) {
  const TempDir stage;
  const std::string prefix = "/opt/qevnet-test";
  const Outcome install = run({QEVNET_CMAKE_COMMAND, "--install", QEVNET_BUILD_DIR, "--prefix", prefix},
                              {search_path(), "DESTDIR=" + stage.path().string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  // Nothing lands outside DESTDIR: the whole install is under the prefix.
  EXPECT_EQ(files_under(stage.path()).size(), installed_files.size());
  expect_installed_tree(stage.path() / "opt/qevnet-test");
}

// Each page as man shows it on an 80-column terminal: every warning that
// groff knows switched on, and none given; the sections a reader looks for,
// in order; nothing left of the build's placeholders.
TEST(ManualPages, FormatWithoutWarnings) {
  const std::string manual_dir = QEVNET_MANUAL_DIR;
  if (manual_dir.empty()) GTEST_SKIP() << "the manual pages are not built (-DQEVNET_MANUAL=OFF)";
  struct Page {
    const char* name;
    std::vector<std::string> sections;
  };
  const Page pages[] = {
      {"qevnet.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT", "EXIT STATUS",
        "EXAMPLES", "SEE ALSO"}},
      {"qevnet-form.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}},
      {"qevnet-apps.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    const Outcome shown = run({tool("man").string(), "--warnings=w", "-l", manual_dir + "/" + page.name},
                              {search_path(), "LC_ALL=C.UTF-8", "MANWIDTH=80"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    std::vector<std::string> headings;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
      // Section headings start in the first column, upper case; header and footer do not.
      if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') headings.push_back(line);
      std::size_t columns = 0;  // characters, not bytes
      for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
    }
    EXPECT_EQ(headings, page.sections);
    EXPECT_FALSE(std::regex_search(shown.out, std::regex("@[A-Z_]+@"))) << "a placeholder is left";
  }
}

// `make package`'s package: built by CPack from this build, unpacked with
// dpkg -x into a scratch root, its files listed and its qevnet run.
TEST(Package, UnpacksIntoAScratchRootAndRuns) {
  const TempDir work;
  const Outcome packed = run({QEVNET_CPACK_COMMAND, "-G", "DEB", "-B", (work / "out").string(), "--config",
                              std::string(QEVNET_BUILD_DIR) + "/CPackConfig.cmake", "-D",
                              "CPACK_PACKAGING_INSTALL_PREFIX=/usr"},
                             {search_path()});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  std::vector<fs::path> packages;
  for (const auto& entry : fs::directory_iterator(work / "out")) {
    if (entry.path().extension() == ".deb") packages.push_back(entry.path());
  }
  ASSERT_EQ(packages.size(), 1u);
  const fs::path package = packages[0];
  EXPECT_EQ(package.filename().string().rfind("qevnet_", 0), 0u) << package;

  const Outcome fields = run({tool("dpkg-deb").string(), "-f", package.string(), "Package", "Version", "Depends"},
                             {search_path()});
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: qevnet\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Depends: "), std::string::npos) << "qevnet-form needs the C library" << fields.out;

  const Outcome listing = run({tool("dpkg-deb").string(), "-c", package.string()}, {search_path()});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::set<std::string> listed;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '-') continue;  // regular files only
    const auto path = line.find("./usr/");
    if (path != std::string::npos) listed.insert(line.substr(path + 6));
  }
  EXPECT_EQ(listed, installed_files) << listing.out;

  // Debian's own check of the package: no error, no warning. What lintian
  // is told to let pass, and why, is in the package's overrides.
  const Outcome checked = run({tool("lintian").string(), "--fail-on", "error,warning", package.string()},
                              {search_path(), "LC_ALL=C.UTF-8"});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  for (const char* kind : {"E: ", "W: "}) EXPECT_EQ(checked.out.find(kind), std::string::npos) << checked.out;

  const fs::path root = work / "root";
  const Outcome unpacked = run({tool("dpkg").string(), "-x", package.string(), root.string()}, {search_path()});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  expect_installed_tree(root / "usr");
}

}  // namespace
}  // namespace qevnet::tests
