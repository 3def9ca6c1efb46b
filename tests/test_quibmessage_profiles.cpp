// The profile directories: their order, the language files, the locale's
// subdirectories and the program's own directory.  Each case runs in a
// process of its own, since the list is computed once per process.
#include "GURL.h"
#include "ProfileSearch.h"
#include "QuibMessage.h"

#include "test_quibmessage_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace QUIB;

namespace {

// The profile list as local paths without a trailing "/", keeping only
// what lies under root (this machine's own directories are left out).
std::vector<std::string> profile_paths(const std::string &root) {
  // Order is kept, since the cases compare the whole list and not just its members.
  std::vector<std::string> paths;
  // The first call in a process fixes the result, so a case must finish its setup before it comes
  // here.
  const GList<GURL> list = QuibMessage::GetProfilePaths();
  for (GPosition p = list.first_position(); p; ++p) {
    std::string path(list[p].local_path_utf8());
    // Stops at one character, so that the root directory stays "/" and does not become empty.
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    // Compares only the first root.size() characters, which makes this a prefix test.
    if (path.compare(0, root.size(), root) == 0)
      paths.push_back(path);
  }
  return paths;
}

// The body goes in as raw XML, so a case writes its own LANGUAGE elements.
std::string languages(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<LANGUAGES>\n<BODY>\n" + body + "</BODY>\n</LANGUAGES>\n";
}

// An executable file, with the directories above it.
void make_program(const std::string &path) {
  // The search starts at 1 to skip the leading "/". For "/a/b/prog" this makes "/a" and then
  // "/a/b", never "prog" itself. For a directory that exists already mkdir merely fails, so its
  // result is not looked at.
  for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1))
    mkdir(path.substr(0, i).c_str(), 0755);
  // Needs the directories from the loop above, as fopen creates only the file.
  FILE *f = std::fopen(path.c_str(), "w");
  std::fputs("#!/bin/sh\n", f);
  std::fclose(f);
  // fopen gives no execute permission, and chmod, unlike a creation mode, is not reduced by the
  // umask.
  chmod(path.c_str(), 0755);
}

} // namespace

// A cut is the length of a leading part of the locale's name to try, the whole name first.
// "en_US.UTF-8" gives 11, then 5 for "en_US", then 2 for "en". The order follows the kind of
// separator and not the length: in "x.y_z" the "." gives 1 before the "_" gives 3. A cut of length
// 0, as in ".x", is left out.
TEST(ProfileSearchPieces, LocaleCuts) {
  struct Case {
    const char *name;
    std::vector<int> cuts;
  } cases[] = {
      {"en_US.UTF-8", {11, 5, 2}},
      {"de_DE.UTF-8@euro", {16, 11, 5, 2}},
      {"x.y_z", {5, 1, 3}},
      {"C", {1}},
      {"", {}},
      {".x", {2}},
      {"a b", {3, 1}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ProfileSearch::locale_cuts(c.name, static_cast<int>(std::string(c.name).size())),
              c.cuts)
        << c.name;
}

// Empty pieces are dropped, wherever they stand, while an explicit "." is kept. A null PATH counts
// as an empty one. The extra parentheses keep the macro from splitting the list at its comma.
TEST(ProfileSearchPieces, PathPieces) {
  typedef std::vector<std::string> V;
  EXPECT_EQ(ProfileSearch::path_pieces(":/usr/bin"), V{"/usr/bin"});
  EXPECT_EQ(ProfileSearch::path_pieces("/usr/bin::/bin:"), (V{"/usr/bin", "/bin"}));
  EXPECT_EQ(ProfileSearch::path_pieces("/bin:."), (V{"/bin", "."}));
  EXPECT_EQ(ProfileSearch::path_pieces(""), V{});
  EXPECT_EQ(ProfileSearch::path_pieces(nullptr), V{});
}

// The names tried are "C.UTF-8" and its cut "C". The locale's directories come ahead of the plain
// bases, and the "osi" bases form a second group after both of those, again with their locale
// directories first. Directories that do not exist, such as home/.Quib/C.UTF-8, are left out.
TEST(ProfileDirectories, BaseAndLocaleOrder) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.dir("home/.Quib/osi");
    tmp.dir("cfg/C.UTF-8");
    tmp.dir("cfg/C");
    tmp.dir("cfg/osi/C");
    tmp.dir("home/.Quib/C");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    const std::vector<std::string> expected = {
        r + "/cfg/C.UTF-8", r + "/cfg/C",     r + "/home/.Quib/C", r + "/cfg",
        r + "/home/.Quib",  r + "/cfg/osi/C", r + "/cfg/osi",    r + "/home/.Quib/osi"};
    EXPECT_EQ(profile_paths(r), expected);
    // Computed once: a changed environment is not seen.
    setenv("HOME", "/", 1);
    unsetenv("QUIB_CONFIG_DIR");
    EXPECT_EQ(profile_paths(r), expected);
  });
}

// The configuration directory and the one under HOME are the same here, so two bases lead to a
// single entry.
TEST(ProfileDirectories, EachDirectoryOnce) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.dir("home/.Quib");
    setenv("QUIB_CONFIG_DIR", (r + "/home/.Quib").c_str(), 1);
    EXPECT_EQ(profile_paths(r), std::vector<std::string>{r + "/home/.Quib"});
  });
}

// The map lies only under cfg, yet its source is also used for home/.Quib and cfg/osi. cfg/C
// exists so that trying the name in addition to its source would show up in the list.
TEST(ProfileDirectories, LanguageMapWithSource) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.file("cfg/languages.xml", languages("<LANGUAGE locale=\"C\" src=\"english\"/>\n"));
    tmp.dir("cfg/C.UTF-8");
    tmp.dir("cfg/C");
    tmp.dir("cfg/english");
    tmp.dir("cfg/osi/english");
    tmp.dir("home/.Quib/english");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    // The whole name misses and is tried as a directory; "C" hits, so its
    // source is taken under every base, and "C" itself is not.
    EXPECT_EQ(profile_paths(r),
              (std::vector<std::string>{r + "/cfg/C.UTF-8", r + "/cfg/english",
                                        r + "/home/.Quib/english", r + "/cfg", r + "/home/.Quib",
                                        r + "/cfg/osi/english", r + "/cfg/osi"}));
  });
}

// For "C.UTF-8" the map in cfg matches through its "downcase^" entry and gives "lower"; the exact
// entry in home/.Quib comes too late. Next, "C" hits an entry without a source, which is why cfg/C
// is missing although it exists. No second pass follows, since "lower" was added.
TEST(ProfileDirectories, LanguageMapInLowerCaseAndWithoutSource) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    // The first map in base order that knows the name or its lower-case
    // form decides; a hit without "src" ends the pass with nothing.
    tmp.file("cfg/languages.xml",
             languages("<LANGUAGE locale=\"downcase^c.utf-8\" src=\"lower\"/>\n"));
    tmp.file("home/.Quib/languages.xml",
             languages("<LANGUAGE locale=\"C.UTF-8\" src=\"exact\"/>\n"
                       "<LANGUAGE locale=\"C\"/>\n"));
    tmp.dir("cfg/lower");
    tmp.dir("cfg/exact");
    tmp.dir("cfg/C");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    EXPECT_EQ(profile_paths(r), (std::vector<std::string>{r + "/cfg/lower", r + "/cfg",
                                                          r + "/home/.Quib"}));
  });
}

// The hit on the whole name ends the first pass before its cut "C" is reached, so cfg/C can come
// only from the second pass. cfg/C.UTF-8 exists but is not used: a name the map knows is not tried
// as a directory.
TEST(ProfileDirectories, SecondPassWithC) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.file("cfg/languages.xml", languages("<LANGUAGE locale=\"C.UTF-8\"/>\n"));
    tmp.dir("cfg/C");
    tmp.dir("cfg/C.UTF-8");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    // The whole name hits without a source; nothing was added, so "C" is
    // tried as a locale of its own.
    EXPECT_EQ(profile_paths(r), (std::vector<std::string>{r + "/cfg/C", r + "/cfg"}));
  });
}

// Computing the list may change LC_CTYPE for a while, and the caller must get its own setting
// back. A null second argument to setlocale only asks for the current value.
TEST(ProfileDirectories, TheLocaleIsSetBack) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path());
    setlocale(LC_CTYPE, "C");
    QuibMessage::GetProfilePaths();
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  });
}

// The first file is well-formed but has two BODY elements, the second closes BODY with the wrong
// tag. If the first still gave a map, cfg/x would be listed; instead "C" is tried as a plain
// directory. No definitions exist for the two error messages, so both appear as unrecognized with
// their parameters. Both line numbers are 1 because that file is a single line. The last lookup
// shows that the errors come out once.
TEST(ProfileDirectories, BrokenLanguageFilesAreRecorded) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.file("cfg/languages.xml",
             "<LANGUAGES><BODY/><BODY><LANGUAGE locale=\"C\" src=\"x\"/></BODY></LANGUAGES>");
    tmp.file("home/.Quib/languages.xml", "<LANGUAGES><BODY></LANGUAGES>");
    tmp.file("cfg/messages.xml", "<M><BODY><MESSAGE name=\"A.b\" value=\"defined\"/></BODY></M>");
    tmp.dir("cfg/x");
    tmp.dir("cfg/C");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    QuibMessage::UseFullMessages();
    // Neither file gives a map; the search goes on, and the errors are
    // shown ahead of the first message.
    EXPECT_EQ(profile_paths(r),
              (std::vector<std::string>{r + "/cfg/C", r + "/cfg", r + "/home/.Quib"}));
    const std::string cfg = std::string(GURL::Filename::UTF8((r + "/cfg/languages.xml").c_str()).text());
    const std::string home =
        std::string(GURL::Filename::UTF8((r + "/home/.Quib/languages.xml").c_str()).text());
    const std::string unrec = "** Unrecognized Quib Message:\n\t** Message name:  \003";
    EXPECT_EQ(std::string(QuibMessageLite::TranslateUTF8("\003A.b")),
              "Failed to parse XML message file:\n\t'" + cfg + "'.\n" + unrec +
                  "XMLAnno.extra_body\nFailed to parse XML message file:\n\t'" + home + "'.\n" +
                  unrec + "XMLTags.unmatched_end\n\t   Parameter: BODY\n\t   Parameter: 1\n"
                          "\t   Parameter: LANGUAGES\n\t   Parameter: 1\ndefined");
    EXPECT_EQ(std::string(QuibMessageLite::TranslateUTF8("\003A.b")), "defined");
  });
}

// ---- the program's own directory ------------------------------------------

TEST(ProgramDirectory, AbsoluteNameWithoutPath) {
  // The program's directory is followed by share/quib one level up and then two levels up: from
  // opt/x/bin these are opt/x/share/quib and opt/share/quib. With PATH unset, the absolute name
  // alone has to lead there.
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    unsetenv("PATH");
    make_program(r + "/opt/x/bin/prog");
    tmp.dir("opt/x/share/quib");
    tmp.dir("opt/share/quib");
    QuibMessage::SetInvocationName((r + "/opt/x/bin/prog").c_str());
    EXPECT_EQ(profile_paths(r),
              (std::vector<std::string>{r + "/opt/x/bin", r + "/opt/x/share/quib",
                                        r + "/opt/share/quib"}));
  });
}

// A relative name with a "/" starts from the current directory. The same ab/prog exists below the
// PATH entry, so a search there would give a different answer. The last chdir leaves the temporary
// directory before its object goes out of scope.
TEST(ProgramDirectory, RelativeNameFromTheCurrentDirectory) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    setenv("PATH", (r + "/elsewhere").c_str(), 1);
    make_program(r + "/work/ab/prog");
    make_program(r + "/elsewhere/ab/prog");
    EXPECT_EQ(chdir((r + "/work").c_str()), 0);
    QuibMessage::SetInvocationName("ab/prog");
    EXPECT_EQ(profile_paths(r), std::vector<std::string>{r + "/work/ab"});
    EXPECT_EQ(chdir("/"), 0);
  });
}

// bin/prog exists and bin is in PATH, so falling back to the last part of the name would put bin
// in the list.
TEST(ProgramDirectory, PathNameThatIsNoFile) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.dir("bin");
    make_program(r + "/bin/prog");
    setenv("PATH", (r + "/bin").c_str(), 1);
    EXPECT_EQ(chdir(r.c_str()), 0);
    // A name with a "/" is never searched in PATH.
    QuibMessage::SetInvocationName("./missing/prog");
    EXPECT_EQ(profile_paths(r), std::vector<std::string>{});
    EXPECT_EQ(chdir("/"), 0);
  });
}

// The empty PATH pieces are skipped, bin1 has only a directory called prog, and bin2 is the first
// entry with a program. The search ends there, so bin3 is not listed.
TEST(ProgramDirectory, BareNameSearchedInPath) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.dir("bin1/prog"); // a directory of that name does not count
    make_program(r + "/bin2/prog");
    make_program(r + "/bin3/prog");
    setenv("PATH", (":" + r + "/bin1::" + r + "/bin2:" + r + "/bin3").c_str(), 1);
    QuibMessage::SetInvocationName("prog");
    EXPECT_EQ(profile_paths(r), std::vector<std::string>{r + "/bin2"});
  });
}

// Both PATH entries exist and lie under the root, "." being cwd, so either would appear in the
// list if it were taken without holding the program.
TEST(ProgramDirectory, BareNameNotFound) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.dir("cwd");
    tmp.dir("bin");
    EXPECT_EQ(chdir((r + "/cwd").c_str()), 0);
    // The last PATH entry is not taken for the program's directory.
    setenv("PATH", (r + "/bin:.").c_str(), 1);
    QuibMessage::SetInvocationName("prog");
    EXPECT_EQ(profile_paths(r), std::vector<std::string>{});
    EXPECT_EQ(chdir("/"), 0);
  });
}

// The directory comes from the link's target, not from where PATH found the link. share/quib is
// then looked for beside real/bin, so a program linked into another directory still finds its own
// files, and links itself is not listed.
TEST(ProgramDirectory, LinksAreFollowed) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    make_program(r + "/real/bin/prog");
    tmp.dir("links");
    EXPECT_EQ(symlink((r + "/real/bin/prog").c_str(), (r + "/links/prog").c_str()), 0);
    tmp.dir("real/share/quib");
    setenv("PATH", (r + "/links").c_str(), 1);
    QuibMessage::SetInvocationName("prog");
    EXPECT_EQ(profile_paths(r),
              (std::vector<std::string>{r + "/real/bin", r + "/real/share/quib"}));
  });
}
