// End to end: the built converters run as processes on files in a scratch
// folder.  The build tells where the programs are (QUIB_TOOLS_DIR), how to
// install them (QUIB_CMAKE_COMMAND, QUIB_BUILD_DIR) and where the bundled
// sample is (QUIB_SOURCE_DIR).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the built converters as child processes in a fresh scratch folder for each test and
// compares exit status, captured streams and resulting files with expected bytes. The encoding
// helpers build inputs and expected outputs on their own, without the code under test. A test
// writes its input files, fills an Invocation and hands it to Converters::run, which forks, sets
// up streams, limits and user in the child, executes the program and returns a Result. Failed
// conversions go through expect_report, which checks the shape of the error text.
extern char **environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test is nested under the defined() check because a preprocessor without
// __has_feature could not parse the call, even behind an &&.
#define QUIB_CLANG_SANITIZER 1
#endif
#endif
#ifndef QUIB_CLANG_SANITIZER
#define QUIB_CLANG_SANITIZER 0
#endif

namespace {

using Bytes = std::string;

// ---------------------------------------------------------------------------
// Text in the encodings the converters read and write.

void put_utf8(Bytes &b, char32_t c) {
  if (c < 0x80) {
    b += char(c);
  } else if (c < 0x800) {
    // Shifts bind tighter than |, so the lead byte takes the top bits: U+00E9 gives 0xC0 | 3 = C3,
    // then 0x80 | 0x29 = A9.
    b += char(0xC0 | c >> 6);
    b += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    b += char(0xE0 | c >> 12);
    b += char(0x80 | (c >> 6 & 0x3F));
    b += char(0x80 | (c & 0x3F));
  } else {
    // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
    b += char(0xF0 | c >> 18);
    b += char(0x80 | (c >> 12 & 0x3F));
    b += char(0x80 | (c >> 6 & 0x3F));
    b += char(0x80 | (c & 0x3F));
  }
}

Bytes utf8(const std::u32string &s) {
  Bytes b;
  for (char32_t c : s)
    put_utf8(b, c);
  return b;
}

Bytes utf16(const std::u32string &s, bool big_endian) {
  Bytes b;
  // Appends one 16-bit unit in the chosen byte order; a character beyond U+FFFF needs two calls.
  auto unit = [&](unsigned u) {
    const char hi = char(u >> 8), lo = char(u & 0xFF);
    b += big_endian ? hi : lo;
    b += big_endian ? lo : hi;
  };
  for (char32_t c : s) {
    if (c >= 0x10000) {
      // The 20 bits left after subtracting 0x10000 are split in halves: U+1F600 leaves 0xF600,
      // whose halves 0x3D and 0x200 give the units D83D and DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return b;
}

// order names the position of each byte of a value, most significant first
// as 1: "1234", "4321", "2143" or "3412".
Bytes ucs4(const std::u32string &s, const char *order) {
  // A digit d in order selects the byte at shift 8 * (4 - d). With "2143" the shifts are 16, 24, 0
  // and 8, so '<' (0x3C) comes out as 00 00 3C 00.
  Bytes b;
  for (char32_t c : s)
    for (int i = 0; i < 4; ++i)
      b += char(c >> (8 * ('4' - order[i])) & 0xFF);
  return b;
}

// Decodes little-endian UTF-16 without its mark, which the caller strips first. An odd last byte
// is dropped, and a high surrogate with no full unit after it is kept as it stands.
std::u32string from_utf16le(const Bytes &b) {
  std::u32string s;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    char32_t u = (unsigned char)b[i] | (unsigned char)b[i + 1] << 8;
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
      const char32_t v = (unsigned char)b[i + 2] | (unsigned char)b[i + 3] << 8;
      // Reverses the split made by utf16: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of i skips the second unit.
      u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      i += 2;
    }
    s += u;
  }
  return s;
}

const Bytes kUTF8Mark = "\xEF\xBB\xBF";
// The little-endian mark, used both to start inputs and to check what xmltoutf16 writes.
const Bytes kUTF16Mark = "\xFF\xFE";

// An XML declaration that names another encoding, characters of one, two,
// three and four UTF-8 bytes, and a last line without LF.
const std::u32string kText = U"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             U"<a>caf\u00E9 \u20AC \U0001F600</a>\r\n"
                             U"last line";

// ---------------------------------------------------------------------------
// Running a program.

struct Result {
  int status = -1; // exit status, or -1 when a signal ended the run
  int signal = 0;
  // out stays empty when the run sends its standard output to a path given by the test.
  Bytes out, err;
};

// One run's settings. The defaults describe an ordinary run in the scratch folder with no input on
// the standard stream, so a test sets just what it is about.
struct Invocation {
  std::vector<std::string> args; // the operands
  const char *locale = "C.UTF-8";
  std::string stdin_path = "/dev/null";
  std::string stdout_path; // empty: captured
  std::string cwd;         // empty: the scratch folder
  // RLIM_INFINITY means run leaves the limit it inherited alone.
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t address_space_limit = RLIM_INFINITY;
  // Takes effect when the tests run as root; otherwise the program runs as the current user, who
  // is bound by file permissions anyway.
  bool as_nobody = false;   // drop to the unprivileged user first
  // args is then ignored as well, since the argument list holds nothing but its null end.
  bool empty_argv = false;  // not even a program name
};

// Exit status of a child that failed before or at execve. The as_nobody tests take it as a sign
// that the user could not be changed and skip themselves.
const int kExecFailed = 127;

// A file that cannot be opened reads as empty, so a test that must tell missing from empty also
// calls exists.
Bytes read_file(const std::string &path) {
  Bytes b;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return b;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    b.append(buf, n);
  fclose(f);
  return b;
}

void write_file(const std::string &path, const Bytes &b, mode_t mode = 0644) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  // A fatal assertion returns from this helper alone; the calling test is marked failed but
  // carries on.
  ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
  ASSERT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size()));
  ASSERT_EQ(close(fd), 0);
  // open trims the mode by the umask and ignores it for a file that already exists, so the exact
  // permissions are set here.
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

bool exists(const std::string &path) {
  struct stat st;
  // lstat looks at the name itself, so a symbolic link counts as existing even when its target
  // does not.
  return lstat(path.c_str(), &st) == 0;
}

// Hidden names are included, which lets tests notice a temporary file left beside the output. A
// folder that cannot be opened gives an empty set.
std::set<std::string> list_dir(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
        names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string tools_dir() { return QUIB_TOOLS_DIR; }

// Tells whether the message catalogue lies beside the built tools. Without it the checks for
// translated text are left out instead of failing.
bool messages_shipped() {
  return exists(tools_dir() + "/../share/quib/messages.xml");
}

class Converters : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *p : {"xmltonative", "xmltoutf16", "xmltoutf8"})
      ASSERT_EQ(access(program(p).c_str(), X_OK), 0) << program(p) << " is not built";
    const char *t = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in the string's own buffer.
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/quib-conv-XXXXXX";
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    // Set only after mkdtemp has succeeded. TearDown also runs after a failed SetUp, and an empty
    // dir tells it there is nothing to delete.
    dir = tmpl;
    // Reachable by the unprivileged user of the as_nobody runs.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // Serves as HOME for each run, which is why it shows up in the expected listings of the
    // scratch folder.
    ASSERT_EQ(mkdir(path("home").c_str(), 0755), 0);
  }

  void TearDown() override {
    if (dir.empty())
      return;
    // FTW_DEPTH visits the contents before their folder, as remove needs an empty one. FTW_PHYS
    // does not follow symbolic links, so a link to a built program is deleted and the program
    // stays.
    nftw(dir.c_str(),
         [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }

  std::string path(const std::string &name) const { return dir + "/" + name; }

  std::string program(const std::string &name) const { return tools_dir() + "/" + name; }

  Result run(const std::string &exe, const Invocation &r) {
    // The char pointers in argv point into these strings. The vector has to be complete before
    // they are taken and must live until execve, since growing it could move the text.
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), r.args.begin(), r.args.end());
    std::vector<char *> argv;
    if (!r.empty_argv)
      for (auto &a : argv_s)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // The environment of this process, less what would make the run depend
    // on where it happens: the locale, the home folder, the catalogue's folder.
    std::vector<std::string> env_s;
    for (char **e = environ; *e; ++e) {
      const std::string v = *e;
      // rfind(x, 0) == 0 tests for a prefix, so "LANG" drops LANGUAGE as well.
      if (v.rfind("LC_", 0) == 0 || v.rfind("LANG", 0) == 0 || v.rfind("HOME=", 0) == 0 ||
          v.rfind("QUIB_CONFIG_DIR=", 0) == 0)
        continue;
      env_s.push_back(v);
    }
    // LC_ALL overrides the other locale variables, so the run's locale depends on this entry
    // alone.
    env_s.push_back(std::string("LC_ALL=") + r.locale);
    env_s.push_back("HOME=" + path("home"));
    std::vector<char *> envp;
    for (auto &e : env_s)
      envp.push_back(&e[0]);
    envp.push_back(nullptr);

    // Output is captured in files, not pipes, so the child cannot block on a full pipe while the
    // parent is still waiting for it to end.
    const std::string out_path = r.stdout_path.empty() ? path(".stdout") : r.stdout_path;
    const std::string err_path = path(".stderr");
    const std::string cwd = r.cwd.empty() ? dir : r.cwd;
    // Opened here in the parent, so a relative stdin_path or stdout_path would be taken from the
    // test process's folder and not from cwd.
    const int in_fd = open(r.stdin_path.c_str(), O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result res;
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
      ADD_FAILURE() << "cannot set up the standard streams";
      return res;
    }

    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in_fd, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      if (chdir(cwd.c_str()) != 0)
        _exit(kExecFailed);
      if (r.file_size_limit != RLIM_INFINITY) {
        // An ignored signal stays ignored across execve. Without this, passing the size limit
        // would kill the program instead of making its write fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit l{r.file_size_limit, r.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &l);
      }
      if (r.address_space_limit != RLIM_INFINITY) {
        const rlimit l{r.address_space_limit, r.address_space_limit};
        setrlimit(RLIMIT_AS, &l);
      }
      // Groups go before the user id, because giving up root also gives up the right to change
      // them. The folder was entered above, still with the original rights.
      if (r.as_nobody && getuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(kExecFailed);
      execve(exe.c_str(), argv.data(), envp.data());
      // Reached only when execve failed. _exit keeps the child from flushing stdio buffers copied
      // from the test process or running its exit handlers.
      _exit(kExecFailed);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);
    int ws = 0;
    if (pid < 0 || waitpid(pid, &ws, 0) != pid) {
      ADD_FAILURE() << "cannot run " << exe;
      return res;
    }
    if (WIFEXITED(ws))
      res.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws))
      res.signal = WTERMSIG(ws);
    if (r.stdout_path.empty())
      res.out = read_file(out_path);
    res.err = read_file(err_path);
    // The capture files are removed so that a later list_dir of the scratch folder shows what the
    // program itself made.
    unlink(err_path.c_str());
    if (r.stdout_path.empty())
      unlink(out_path.c_str());
    return res;
  }

  // A string literal picks this overload and names a built tool. A std::string picks the other one
  // and is used as the path to execute.
  Result run(const char *name, const Invocation &r) { return run(program(name), r); }

  std::string dir;
};

// A report block: "*** " and the text, then the source line(s) and an empty
// line; with the message files found, no identifier is left untranslated.
void expect_report(const Result &r, const std::vector<std::string> &mentions) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err.rfind("*** ", 0), 0u) << r.err;
  // Guards the substr below: for a shorter text size() - 2 would wrap around and substr would
  // throw.
  ASSERT_GE(r.err.size(), 2u);
  EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n") << r.err;
  for (const auto &m : mentions)
    EXPECT_NE(r.err.find(m), std::string::npos) << "no '" << m << "' in:\n" << r.err;
  if (messages_shipped()) {
    EXPECT_EQ(r.err.find('\x03'), std::string::npos) << r.err;
  }
}

const char *const kPrograms[] = {"xmltonative", "xmltoutf16", "xmltoutf8"};

// ---------------------------------------------------------------------------
// Usage

std::string banner(const std::string &program, const std::string &name) {
  std::string first = program == "xmltonative" ? " -- xml to native MBS encoding conversion\n"
                      : program == "xmltoutf16" ? " -- xml to utf16 encoding conversion\n"
                                                : " -- xml to UTF8 MBS encoding conversion\n";
  return name + first +
         "Reads the input in the encoding its first bytes show; \"-\" names the standard "
         "input or output.\n"
         "Usage: " +
         name + " <infile> <outfile>\n";
}

TEST_F(Converters, UsageOnTheErrorStreamWithStatus0) {
  // Fewer than two operands, or a help word in front, gives the usage text; the last row shows
  // that help wins even with enough operands to convert.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"in.xml"}, {"-help"}, {"--help"}, {"-help", "out.xml"}, {"--help", "in.xml", "out.xml"}};
  for (const char *p : kPrograms) {
    for (const auto &args : cases) {
      Invocation r;
      r.args = args;
      const Result res = run(p, r);
      SCOPED_TRACE(std::string(p) + " with " + std::to_string(args.size()) + " operands");
      EXPECT_EQ(res.status, 0);
      EXPECT_EQ(res.err, banner(p, p));
      EXPECT_EQ(res.out, "");
      // With only "home" left in the folder, "out.xml" was not created although two rows name it
      // last.
      EXPECT_EQ(list_dir(dir), std::set<std::string>{"home"});
    }
  }
}

TEST_F(Converters, UsageNamesTheProgramByItsLastSegment) {
  // Started through a relative path from another folder.
  ASSERT_EQ(symlink(program("xmltoutf8").c_str(), path("my-tool").c_str()), 0);
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  Invocation r;
  r.cwd = path("sub");
  // The path is resolved after the child has entered "sub", so "../my-tool" leads back to the
  // link. The std::string keeps it from being looked up among the built tools.
  const Result res = run(std::string("../my-tool"), r);
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err, banner("xmltoutf8", "my-tool"));
}

TEST_F(Converters, NoProgramNameAtAllIsUsageToo) {
  Invocation r;
  r.empty_argv = true;
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.signal, 0);
  // With an empty name the text starts directly with the " -- " of the title.
  EXPECT_EQ(res.err, banner("xmltoutf8", ""));
}

TEST_F(Converters, HelpCountsOnlyAsTheFirstOperandAndExactly) {
  write_file(path("in.xml"), "<a/>\n");
  Invocation r;
  r.args = {"in.xml", "--help"}; // converts into a file of that name
  EXPECT_EQ(run("xmltoutf8", r).status, 0);
  EXPECT_EQ(read_file(path("--help")), kUTF8Mark + "<a/>\n");

  r.args = {"-HELP", "out.xml"}; // a file name like any other
  // The word is opened as an input file, and the report about the missing file quotes it.
  expect_report(run("xmltoutf8", r), {"-HELP"});
  EXPECT_FALSE(exists(path("out.xml")));
}

// ---------------------------------------------------------------------------
// Operands

TEST_F(Converters, FirstOperandIsReadLastIsWrittenOthersIgnored) {
  write_file(path("in.xml"), "<a/>\n");
  write_file(path("middle.xml"), "keep");
  Invocation r;
  // Neither middle operand is touched: "middle.xml" keeps its text, and "missing.xml" neither
  // fails the run nor gets created.
  r.args = {"in.xml", "middle.xml", "missing.xml", "out.xml"};
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(path("out.xml")), kUTF8Mark + "<a/>\n");
  EXPECT_EQ(read_file(path("middle.xml")), "keep");
  EXPECT_FALSE(exists(path("missing.xml")));
}

TEST_F(Converters, DashIsTheStandardInputAndOutput) {
  write_file(path("in.xml"), kUTF16Mark + utf16(kText, false));
  Invocation r;
  r.stdin_path = path("in.xml");
  r.args = {"-", "-"};
  Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.out, kUTF8Mark + utf8(kText));
  EXPECT_EQ(res.err, "");

  // With a file as the last operand, nothing may appear on the standard output.
  r.args = {"-", "out.xml"};
  res = run("xmltoutf16", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(path("out.xml")), kUTF16Mark + utf16(kText, false));
  EXPECT_EQ(res.out, "");
}

TEST_F(Converters, NonASCIINamesInAUTF8Locale) {
  write_file(path("caf\xC3\xA9.xml"), "<a/>\n");
  Invocation r;
  // The names hold U+00E9 and U+20AC as UTF-8, and the default C.UTF-8 locale can represent both.
  r.args = {"caf\xC3\xA9.xml", "\xE2\x82\xAC.xml"};
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(path("\xE2\x82\xAC.xml")), kUTF8Mark + "<a/>\n");
}

TEST_F(Converters, EmptyOperandsAreReportedNotCrashed) {
  write_file(path("in.xml"), "<a/>\n");
  for (const auto &args : std::vector<std::vector<std::string>>{{"", "out.xml"}, {"in.xml", ""}}) {
    Invocation r;
    r.args = args;
    const Result res = run("xmltoutf8", r);
    // Just the status and the start of the report are checked here, so the wording for an empty
    // name is left open.
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_EQ(res.signal, 0);
    EXPECT_EQ(res.err.rfind("*** ", 0), 0u) << res.err;
  }
  EXPECT_FALSE(exists(path("out.xml")));
}

// ---------------------------------------------------------------------------
// Input encodings: every row of the detection table, through xmltoutf8.

TEST_F(Converters, EveryDetectedEncodingBecomesTheSameUTF8) {
  // text is what the output must hold after the UTF-8 mark. The kText rows declare ISO-8859-1 in
  // each input, so obeying the declaration instead of the first bytes would show. In the "bytes"
  // row E9 stands for U+00E9 and is expected as C3 A9.
  struct Case {
    const char *name;
    Bytes input;
    std::u32string text;
  } cases[] = {
      {"UTF-8 <?", utf8(kText), kText},
      {"UTF-8 mark", kUTF8Mark + utf8(kText), kText},
      {"UTF-16BE mark", "\xFE\xFF" + utf16(kText, true), kText},
      {"UTF-16LE mark", "\xFF\xFE" + utf16(kText, false), kText},
      {"UTF-16BE <?", utf16(kText, true), kText},
      {"UTF-16LE <?", utf16(kText, false), kText},
      {"UCS-4 1234 <", ucs4(kText, "1234"), kText},
      {"UCS-4 4321 <", ucs4(kText, "4321"), kText},
      {"UCS-4 2143 <", ucs4(kText, "2143"), kText},
      {"UCS-4 3412 <", ucs4(kText, "3412"), kText},
      {"UCS-4 1234 mark", ucs4(U"\uFEFF" + kText, "1234"), kText},
      {"UCS-4 2143 mark", ucs4(U"\uFEFF" + kText, "2143"), kText},
      // The EBCDIC form of "<?xm": one byte per character, of that code.
      {"bytes", Bytes("\x4C\x6F\xA7\x94 caf\xE9\n", 10), U"\x4C\x6F\xA7\x94 caf\xE9\n"},
      {"UTF-8 otherwise", utf8(U"<a>\u00E9</a>\n"), U"<a>\u00E9</a>\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path("in"), c.input);
    Invocation r;
    r.args = {"in", "out"};
    const Result res = run("xmltoutf8", r);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(read_file(path("out")), kUTF8Mark + utf8(c.text));
  }
}

// ---------------------------------------------------------------------------
// What each program writes

TEST_F(Converters, EachProgramWritesItsEncodingAfterItsMark) {
  write_file(path("in.xml"), kUTF16Mark + utf16(kText, false));
  // The UTF-8 and UTF-16 rows run in the C locale to show that their output does not depend on it.
  // The native program runs in both, as its result does: U+20AC is written as it is in C.UTF-8 and
  // as &#8364; in C.
  const struct {
    const char *program;
    const char *locale;
    Bytes expected;
  } cases[] = {
      {"xmltoutf8", "C", kUTF8Mark + utf8(kText)},
      {"xmltoutf16", "C", kUTF16Mark + utf16(kText, false)},
      {"xmltonative", "C.UTF-8", utf8(kText)},
      // Characters the C locale cannot hold become references.
      {"xmltonative", "C",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
       "<a>caf&#233; &#8364; &#128512;</a>\r\nlast line"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.program) + " in " + c.locale);
    Invocation r;
    r.locale = c.locale;
    r.args = {"in.xml", "out"};
    const Result res = run(c.program, r);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(read_file(path("out")), c.expected);
  }
}

TEST_F(Converters, EmptyInputGivesTheMarkAlone) {
  write_file(path("in.xml"), "");
  const std::pair<const char *, Bytes> cases[] = {
      {"xmltonative", ""}, {"xmltoutf16", kUTF16Mark}, {"xmltoutf8", kUTF8Mark}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    Invocation r;
    r.args = {"in.xml", "out"};
    const Result res = run(c.first, r);
    EXPECT_EQ(res.status, 0) << res.err;
    // Checked apart from the contents, because read_file gives an empty string for a missing file
    // too and xmltonative is expected to write nothing.
    ASSERT_TRUE(exists(path("out")));
    EXPECT_EQ(read_file(path("out")), c.second);
    // Each program has to create the file itself and not pass on what the one before left.
    unlink(path("out").c_str());
  }
}

TEST_F(Converters, BytesThatAreNotUTF8) {
  // Four bytes that are not UTF-8 on one line: each becomes two units in
  // UTF-16, more than one unit a byte.
  write_file(path("in.xml"), "a\xE9\xE9\xE9\xE9z\n");
  Invocation r;
  r.args = {"in.xml", "out"};
  Result res = run("xmltoutf16", r);
  EXPECT_EQ(res.status, 0) << res.err;
  // In little-endian order these are the units DBBF and DF16, a surrogate pair that stands for one
  // input byte.
  Bytes pair("\xBF\xDB\x16\xDF", 4);
  // The lengths are spelled out because a string built from a plain literal would stop at the
  // first zero byte.
  EXPECT_EQ(read_file(path("out")),
            kUTF16Mark + Bytes("a\0", 2) + pair + pair + pair + pair + Bytes("z\0\n\0", 4));

  res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  // Written as UTF-8, the four bytes come back unchanged.
  EXPECT_EQ(read_file(path("out")), kUTF8Mark + "a\xE9\xE9\xE9\xE9z\n");

  r.locale = "C";
  res = run("xmltonative", r);
  EXPECT_EQ(res.status, 0) << res.err;
  // The C locale cannot hold them, so each byte turns into a numeric reference of its own.
  EXPECT_EQ(read_file(path("out")),
            "a&#4294967062;&#4294967062;&#4294967062;&#4294967062;z\n");
}

TEST_F(Converters, LongLinesAndManyLines) {
  // A line far longer than a read chunk, then many short ones.
  std::u32string text(700000, U'x');
  // Places a character that needs two UTF-16 units right after the 700000 single ones.
  text += U"\U0001F600\n";
  for (int i = 0; i < 20000; ++i)
    text += U"<l>\u00E9</l>\n";
  // Encoded little-endian, the leading U+FEFF yields FF FE, the same bytes as kUTF16Mark.
  write_file(path("in.xml"), utf16(U"\uFEFF" + text, false));
  Invocation r;
  r.args = {"in.xml", "out"};
  Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print both huge texts.
  EXPECT_TRUE(read_file(path("out")) == kUTF8Mark + utf8(text));
  // The first output is the second input, so its UTF-8 mark must be recognised and the text must
  // return to its UTF-16 form.
  r.args = {"out", "out16"};
  res = run("xmltoutf16", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_TRUE(read_file(path("out16")) == kUTF16Mark + utf16(text, false));
}

TEST_F(Converters, TheBundledSample) {
  const std::string sample = std::string(QUIB_SOURCE_DIR) + "/examples/sample-utf16.xml";
  const Bytes in = read_file(sample);
  // Stops the test when the sample is missing too, since it then reads as empty. The two bytes
  // checked here are the ones substr(2) cuts off below.
  ASSERT_EQ(in.substr(0, 2), kUTF16Mark);
  Invocation r;
  r.args = {sample, "out.xml"};
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(path("out.xml")), kUTF8Mark + utf8(from_utf16le(in.substr(2))));
}

// ---------------------------------------------------------------------------
// The output file

TEST_F(Converters, SameFileAsInputAndOutputIsReplacedByItsConversion) {
  // Mode 0640 differs from the 0644 that write_file uses by default, so losing the old permissions
  // would be noticed.
  write_file(path("doc.xml"), kUTF16Mark + utf16(kText, false), 0640);
  Invocation r;
  r.args = {"doc.xml", "doc.xml"};
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(path("doc.xml")), kUTF8Mark + utf8(kText));
  struct stat st;
  ASSERT_EQ(stat(path("doc.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing else may remain beside the result, such as a temporary file.
  EXPECT_EQ(list_dir(dir), (std::set<std::string>{"doc.xml", "home"}));
}

TEST_F(Converters, AReplacedFileKeepsItsOwner) {
  if (getuid() != 0)
    GTEST_SKIP() << "needs a file of another user";
  write_file(path("in.xml"), "<a/>\n");
  write_file(path("theirs.xml"), "old", 0640);
  // Gives the file to another user and group; the run itself stays root, so a file newly made in
  // its place would belong to root unless the owner is restored.
  ASSERT_EQ(chown(path("theirs.xml").c_str(), 65534, 65534), 0);
  Invocation r;
  r.args = {"in.xml", "theirs.xml"};
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(path("theirs.xml")), kUTF8Mark + "<a/>\n");
  struct stat st;
  ASSERT_EQ(stat(path("theirs.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(list_dir(dir), (std::set<std::string>{"home", "in.xml", "theirs.xml"}));
}

TEST_F(Converters, LinksAndOtherFilesAreWrittenInPlace) {
  write_file(path("in.xml"), "<a/>\n");
  const Bytes expected = kUTF8Mark + "<a/>\n";

  // A symbolic link stays one; the file it names gets the text.
  write_file(path("target"), "old");
  // The relative target is resolved from the link's own folder. The lstat below looks at the link
  // itself, where stat would follow it.
  ASSERT_EQ(symlink("target", path("link").c_str()), 0);
  Invocation r;
  r.args = {"in.xml", "link"};
  EXPECT_EQ(run("xmltoutf8", r).status, 0);
  struct stat st;
  ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(path("target")), expected);

  // Both names of a file with two links see the new text.
  write_file(path("one"), "old");
  // Both names share one inode. Renaming a new file over "two" would leave "one" with the old
  // text, so the data has to go into the existing file.
  ASSERT_EQ(link(path("one").c_str(), path("two").c_str()), 0);
  r.args = {"in.xml", "two"};
  EXPECT_EQ(run("xmltoutf8", r).status, 0);
  EXPECT_EQ(read_file(path("one")), expected);
  EXPECT_EQ(read_file(path("two")), expected);

  // A device.
  r.args = {"in.xml", "/dev/null"};
  EXPECT_EQ(run("xmltoutf8", r).status, 0);
}

TEST_F(Converters, AFolderThatTakesNoNewFileIsWrittenInPlace) {
  write_file(path("in.xml"), "<a/>\n");
  ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
  const std::string out = path("locked/out.xml");
  write_file(out, "old", 0666);
  // The folder now refuses new entries, while the file stays writable for all. The run drops root
  // because root would pass over these permissions.
  ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
  Invocation r;
  r.as_nobody = true;
  r.args = {"in.xml", out};
  const Result res = run("xmltoutf8", r);
  // Restored before the skip below can leave the test; otherwise TearDown could not empty the
  // folder when it is not root.
  chmod(path("locked").c_str(), 0755);
  if (res.status == kExecFailed)
    GTEST_SKIP() << "cannot run the program as an unprivileged user";
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(out), kUTF8Mark + "<a/>\n");
  EXPECT_EQ(list_dir(path("locked")), std::set<std::string>{"out.xml"});
}

// As root the runs drop to the unprivileged user, who owns what the case
// gives to "me".
TEST_F(Converters, AWriteProtectedFileIsRefusedAsWritingItWouldBe) {
  write_file(path("in.xml"), "<a/>\n", 0644);
  ASSERT_EQ(mkdir(path("mine").c_str(), 0755), 0);
  const std::string out = path("mine/out.xml");
  // The folder is writable but the file is not. Renaming a new file over it would succeed, so the
  // refusal has to come from the file's own permissions.
  write_file(out, "old", 0444);
  if (getuid() == 0) {
    // The dropped user has to own both folder and file, so that the file's mode is what stands in
    // the way.
    ASSERT_EQ(chown(path("mine").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
  }
  Invocation r;
  r.as_nobody = true;
  r.args = {"in.xml", out};
  const Result res = run("xmltoutf8", r);
  if (res.status == kExecFailed)
    GTEST_SKIP() << "cannot run the program as an unprivileged user";
  expect_report(res, {"out.xml", "Permission denied"});
  EXPECT_EQ(read_file(out), "old");
  EXPECT_EQ(list_dir(path("mine")), std::set<std::string>{"out.xml"});
}

TEST_F(Converters, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
  if (getuid() != 0)
    GTEST_SKIP() << "needs a file of another user";
  write_file(path("in.xml"), "<a/>\n", 0644);
  ASSERT_EQ(mkdir(path("shared").c_str(), 0755), 0);
  // In a sticky folder a user may create files but not rename over one owned by somebody else,
  // which leaves writing in place. The separate chmod sets the bits regardless of the umask.
  ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
  const std::string out = path("shared/out.xml");
  write_file(out, "old", 0666); // root's, writable by all
  Invocation r;
  r.as_nobody = true;
  r.args = {"in.xml", out};
  const Result res = run("xmltoutf8", r);
  if (res.status == kExecFailed)
    GTEST_SKIP() << "cannot run the program as an unprivileged user";
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(read_file(out), kUTF8Mark + "<a/>\n");
  EXPECT_EQ(list_dir(path("shared")), std::set<std::string>{"out.xml"});
}

TEST_F(Converters, MissingInputLeavesNoOutput) {
  write_file(path("old.xml"), "old");
  for (const char *out : {"new.xml", "old.xml"}) {
    SCOPED_TRACE(out);
    Invocation r;
    r.args = {"no such.xml", out};
    // The report shows the name as a URL segment, with the space as %20, followed by the system's
    // text.
    expect_report(run("xmltoutf8", r), {"no%20such.xml", "No such file or directory"});
  }
  EXPECT_FALSE(exists(path("new.xml")));
  EXPECT_EQ(read_file(path("old.xml")), "old");
}

TEST_F(Converters, AnOutputThatCannotBeMadeIsReported) {
  write_file(path("in.xml"), "<a/>\n");
  Invocation r;
  // First the parent folder is missing, then the output name is itself a folder; each gives its
  // own system error.
  r.args = {"in.xml", "nodir/out.xml"};
  expect_report(run("xmltoutf8", r), {"out.xml", "No such file or directory"});
  ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
  r.args = {"in.xml", "adir"};
  expect_report(run("xmltoutf8", r), {"adir", "Is a directory"});
}

TEST_F(Converters, UndecodableInputWritesNothing) {
  // A zero byte sits in the middle of the text, so the length 13 is passed explicitly to keep what
  // follows it.
  write_file(path("in.xml"), Bytes("<a>ab\0cd</a>\n", 13));
  write_file(path("old.xml"), "old");
  for (const char *out : {"new.xml", "old.xml", "-"}) {
    SCOPED_TRACE(out);
    Invocation r;
    r.args = {"in.xml", out};
    const Result res = run("xmltoutf8", r);
    expect_report(res, {});
    // For "-" this shows that not even a mark or the part before the zero byte was written.
    EXPECT_EQ(res.out, "");
  }
  EXPECT_FALSE(exists(path("new.xml")));
  EXPECT_EQ(read_file(path("old.xml")), "old");
}

TEST_F(Converters, AFullDeviceIsAFailure) {
  write_file(path("in.xml"), "<a/>\n");
  // Small enough to stay in the stream's buffer until it is flushed.
  Invocation r;
  // Writes to /dev/full fail with ENOSPC, so a result this small shows its error only if the final
  // flush is checked. The second run meets the same device through the standard output.
  r.args = {"in.xml", "/dev/full"};
  expect_report(run("xmltoutf8", r), {"No space left on device"});
  r.args = {"in.xml", "-"};
  r.stdout_path = "/dev/full";
  expect_report(run("xmltoutf8", r), {"No space left on device"});
}

TEST_F(Converters, AWriteFailureLeavesTheOldFileWhole) {
  // Past a file-size limit a write fails with EFBIG.
  Bytes big;
  // Each line has 14 fixed characters plus its number, 70890 bytes in all. As UTF-16 that is about
  // 141 kB, far beyond the 16384-byte limit below.
  for (int i = 0; i < 4000; ++i)
    big += "<line>" + std::to_string(i) + "</line>\n";
  write_file(path("in.xml"), big);
  write_file(path("old.xml"), "old\n");
  write_file(path("self.xml"), big);
  for (const char *out : {"old.xml", "self.xml"}) {
    SCOPED_TRACE(out);
    Invocation r;
    // For "self.xml" the input is also the output, so a write in place would destroy the only
    // copy.
    r.args = {std::string(out) == "self.xml" ? "self.xml" : "in.xml", out};
    r.file_size_limit = 16384;
    expect_report(run("xmltoutf16", r), {"File too large"});
  }
  EXPECT_EQ(read_file(path("old.xml")), "old\n");
  EXPECT_TRUE(read_file(path("self.xml")) == big);
  // The partly written result must be gone as well.
  EXPECT_EQ(list_dir(dir), (std::set<std::string>{"home", "in.xml", "old.xml", "self.xml"}));
}

TEST_F(Converters, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || QUIB_CLANG_SANITIZER
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
  // The text is held whole before it is written, so a limit far below its
  // size must run out.
  const std::string line(1023, 'x');
  {
    FILE *f = fopen(path("in.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 65536 lines of 1024 bytes make 64 MiB, twice the address space of 32 MiB allowed below.
    for (int i = 0; i < 64 * 1024; ++i)
      fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
  write_file(path("old.xml"), "old");
  Invocation r;
  r.locale = "C";
  r.args = {"in.xml", "old.xml"};
  r.address_space_limit = 32u << 20;
  const Result res = run("xmltoutf8", r);
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.signal, 0);
  // The whole error text is this one line, without the "*** " block of other failures, so
  // expect_report does not fit here.
  EXPECT_EQ(res.err, "out of memory\n");
  EXPECT_EQ(read_file(path("old.xml")), "old");
#endif
}

// ---------------------------------------------------------------------------
// An installed tree

TEST_F(Converters, InstalledProgramsFindTheirMessages) {
  const char *cmake = QUIB_CMAKE_COMMAND;
  const char *build = QUIB_BUILD_DIR;
  const std::string prefix = path("prefix");
  // Single quotes keep spaces in the paths together in the shell; a path that itself holds a
  // single quote would end them early.
  const std::string cmd = std::string("'") + cmake + "' --install '" + build + "' --prefix '" +
                          prefix + "' >/dev/null";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  for (const char *p : kPrograms)
    EXPECT_EQ(access((prefix + "/bin/" + p).c_str(), X_OK), 0) << p;
  if (messages_shipped()) {
    // The catalogue has to lie in the same place relative to the programs as in the build, one
    // folder up and then share/quib.
    EXPECT_TRUE(exists(prefix + "/share/quib/messages.xml"));
  }

  write_file(path("in.xml"), kUTF16Mark + utf16(kText, false));
  Invocation r;
  r.args = {"in.xml", "out.xml"};
  const Result ok = run(prefix + "/bin/xmltoutf8", r);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(read_file(path("out.xml")), kUTF8Mark + utf8(kText));

  // A failing run makes the installed program print a message. run has removed QUIB_CONFIG_DIR,
  // and when the catalogue is shipped expect_report rejects an identifier left untranslated.
  r.args = {"missing.xml", "out.xml"};
  expect_report(run(prefix + "/bin/xmltoutf8", r), {"missing.xml"});
}

} // namespace
