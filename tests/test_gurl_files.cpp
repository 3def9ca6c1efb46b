// File-system operations on file URLs, on real files in a temporary
// directory.
#include "GContainer.h"
#include "GURL.h"

#include "os_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using QUIB::GList;
using QUIB::GNativeMBString;
using QUIB::GPosition;
using QUIB::GURL;
using QUIB::GUTF8String;
using os_test::ProcessStateScope;
using os_test::TempDir;

namespace {

GURL url_of(const std::string &path) { return GURL::Filename::UTF8(path.c_str()); }

bool exists_no_follow(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void write_file(const std::string &path, const std::string &text = "x") {
  std::ofstream(path) << text;
}

// A socket file bound at path; closed when the test ends, the file stays.
class SocketFile {
public:
  explicit SocketFile(const std::string &path) : fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    ok = fd >= 0 && path.size() < sizeof(addr.sun_path);
    if (ok) {
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      ok = bind(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0;
    }
  }
  ~SocketFile() {
    if (fd >= 0)
      close(fd);
  }
  bool ok;

private:
  int fd;
};

class GURLFiles : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(chdir(w.path.c_str()), 0); }
  ProcessStateScope state;
  TempDir w;
};

TEST_F(GURLFiles, AnotherSchemeIsNeverALocalFile) {
  // Its local name would be its last segment, taken from the current
  // directory: put a directory and a link there to show nothing is used.
  ASSERT_EQ(mkdir("x", 0700), 0);
  ASSERT_EQ(symlink("x", "l"), 0);
  const GURL ftp("ftp://h/x"), ftp_link("ftp://h/l");
  EXPECT_FALSE(ftp.file_exists());
  EXPECT_FALSE(ftp.is_plain_file());
  EXPECT_FALSE(ftp.is_directory());
  EXPECT_EQ(ftp.make_dirs(), -1);
  EXPECT_EQ(ftp.remove_file(), -1);
  EXPECT_EQ(ftp.empty_dir(0), -1);
  EXPECT_EQ(ftp.move_to(url_of(w / "y")), -1);
  EXPECT_EQ(url_of(w / "x").move_to(ftp), -1);
  EXPECT_TRUE(ftp.dir_entries().is_empty());
  EXPECT_EQ(std::string(ftp_link.resolve_links().text()), "ftp://h/l");
  EXPECT_TRUE(exists_no_follow(w / "x"));
}

struct Kind {
  const char *what;
  std::string path;
  bool exists, plain, directory;
};

TEST_F(GURLFiles, KindsOfFiles) {
  write_file(w / "f");
  ASSERT_EQ(mkdir((w / "d").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((w / "fifo").c_str(), 0600), 0);
  SocketFile sock(w / "sock");
  ASSERT_TRUE(sock.ok);
  ASSERT_EQ(symlink("f", (w / "lf").c_str()), 0);
  ASSERT_EQ(symlink("d", (w / "ld").c_str()), 0);
  ASSERT_EQ(symlink("none", (w / "dangling").c_str()), 0);
  std::vector<Kind> kinds = {
      {"plain file", w / "f", true, true, false},
      {"directory", w / "d", true, false, true},
      {"nothing", w / "none", false, false, false},
      {"FIFO", w / "fifo", true, false, false},
      {"socket", w / "sock", true, false, false},
      {"link to a file", w / "lf", true, true, false},
      {"link to a directory", w / "ld", true, false, true},
      {"dangling link", w / "dangling", false, false, false},
      {"character device", "/dev/null", true, false, false},
  };
  struct stat st;
  if (stat("/dev/loop0", &st) == 0 && S_ISBLK(st.st_mode))
    kinds.push_back({"block device", "/dev/loop0", true, false, false});
  for (const auto &k : kinds) {
    const GURL u = url_of(k.path);
    EXPECT_EQ(u.file_exists(), k.exists) << k.what;
    EXPECT_EQ(u.is_plain_file(), k.plain) << k.what;
    EXPECT_EQ(u.is_directory(), k.directory) << k.what;
  }
}

TEST_F(GURLFiles, MakeDirsCreatesTheMissingParents) {
  EXPECT_EQ(url_of(w / "a/b/c/").make_dirs(), 0);
  EXPECT_TRUE(url_of(w / "a/b/c").is_directory());
  EXPECT_EQ(url_of(w / "a/b/c").make_dirs(), 0); // exists already
  EXPECT_EQ(url_of(w.path).make_dirs(), 0);
  EXPECT_EQ(url_of("/").make_dirs(), 0);

  write_file(w / "p");
  EXPECT_EQ(url_of(w / "p/q/r").make_dirs(), -1); // a plain file in the way
  EXPECT_FALSE(exists_no_follow(w / "p/q"));
  EXPECT_EQ(url_of(w / "p").make_dirs(), -1);
  EXPECT_TRUE(url_of(w / "p").is_plain_file());
}

TEST_F(GURLFiles, RemoveFile) {
  write_file(w / "f");
  ASSERT_EQ(mkdir((w / "empty").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((w / "full").c_str(), 0700), 0);
  write_file(w / "full/x");
  EXPECT_EQ(url_of(w / "f").remove_file(), 0);
  EXPECT_FALSE(exists_no_follow(w / "f"));
  EXPECT_EQ(url_of(w / "empty").remove_file(), 0);
  EXPECT_FALSE(exists_no_follow(w / "empty"));
  EXPECT_EQ(url_of(w / "full").remove_file(), -1);
  EXPECT_TRUE(exists_no_follow(w / "full/x"));
  EXPECT_EQ(url_of(w / "none").remove_file(), -1);
}

TEST_F(GURLFiles, MoveTo) {
  write_file(w / "f", "data");
  EXPECT_EQ(url_of(w / "f").move_to(url_of(w / "g h")), 0);
  EXPECT_FALSE(exists_no_follow(w / "f"));
  std::string text;
  std::ifstream(w / "g h") >> text;
  EXPECT_EQ(text, "data");
  EXPECT_EQ(url_of(w / "none").move_to(url_of(w / "other")), -1);
}

std::set<std::string> local_paths(const GList<GURL> &list) {
  std::set<std::string> paths;
  for (GPosition p = list.first_position(); p; ++p)
    paths.insert(std::string(list[p].local_path_native()));
  return paths;
}

TEST_F(GURLFiles, DirEntriesAreTheEntriesThatMapBackToTheDirectory) {
  ASSERT_EQ(mkdir((w / "d").c_str(), 0700), 0);
  const std::string d = w / "d";
  for (const char *name : {"a b.xml", ".profile", "100%", "x#y", "..\\..\\etc", "file:\\etc",
                           "a\\b"})
    write_file(d + "/" + name);
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);

  const GList<GURL> entries = url_of(d).dir_entries();
  const std::set<std::string> expected = {d + "/a b.xml", d + "/.profile", d + "/100%",
                                          d + "/x#y", d + "/sub"};
  EXPECT_EQ(local_paths(entries), expected);
  EXPECT_EQ(entries.size(), 5);
  // The same through a URL with a trailing "/".
  EXPECT_EQ(local_paths(url_of(d + "/").dir_entries()), expected);

  for (GPosition p = entries.first_position(); p; ++p) {
    if (std::string(entries[p].local_path_native()) == d + "/a b.xml") {
      EXPECT_EQ(std::string(entries[p].text()), "file://localhost" + d + "/a%20b.xml");
    }
  }

  EXPECT_TRUE(url_of(d + "/a b.xml").dir_entries().is_empty()); // not a directory
  EXPECT_TRUE(url_of(w / "none").dir_entries().is_empty());
}

TEST_F(GURLFiles, EmptyDirRemovesATreeButNothingOutsideIt) {
  // Outside the directory being emptied: a directory a link points to, and
  // two directories that entries' names would reach if read as URL text.
  TempDir outside;
  write_file(outside / "keep");
  ASSERT_EQ(mkdir((w / "victim").c_str(), 0700), 0);
  write_file(w / "victim/keep");
  ASSERT_EQ(mkdir((w / "victim2").c_str(), 0700), 0);
  write_file(w / "victim2/keep");

  const std::string d = w / "d";
  ASSERT_EQ(url_of(d + "/a/b/c").make_dirs(), 0);
  write_file(d + "/a/b/c/deep");
  write_file(d + "/a/f");
  write_file(d + "/.hidden");
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  SocketFile sock(d + "/s");
  ASSERT_TRUE(sock.ok);
  ASSERT_EQ(symlink(outside.path.c_str(), (d + "/to_outside").c_str()), 0);
  ASSERT_EQ(symlink("loop", (d + "/loop").c_str()), 0);
  ASSERT_EQ(mkdir((d + "/..\\victim").c_str(), 0700), 0);
  write_file(d + "/..\\victim/inside");
  std::string as_url = "file:" + w.path + "/victim2";
  for (char &c : as_url)
    if (c == '/')
      c = '\\';
  write_file(d + "/" + as_url);

  EXPECT_EQ(url_of(d).empty_dir(0), 0);
  EXPECT_TRUE(url_of(d).is_directory()); // the directory itself stays
  EXPECT_TRUE(url_of(d).dir_entries().is_empty());
  struct stat st;
  EXPECT_EQ(stat(d.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u); // nothing at all left in it
  EXPECT_TRUE(exists_no_follow(outside / "keep"));
  EXPECT_TRUE(exists_no_follow(w / "victim/keep"));
  EXPECT_TRUE(exists_no_follow(w / "victim2/keep"));

  EXPECT_EQ(url_of(d).empty_dir(0), 0); // an empty directory
  EXPECT_EQ(url_of(w / "victim/keep").empty_dir(0), -1); // not a directory
  EXPECT_EQ(url_of(w / "none").empty_dir(0), -1);
}

TEST_F(GURLFiles, EmptyDirThroughALinkEmptiesTheLinkedDirectory) {
  ASSERT_EQ(mkdir((w / "real").c_str(), 0700), 0);
  write_file(w / "real/f");
  ASSERT_EQ(symlink("real", (w / "link").c_str()), 0);
  EXPECT_EQ(url_of(w / "link").empty_dir(0), 0);
  EXPECT_FALSE(exists_no_follow(w / "real/f"));
  EXPECT_TRUE(exists_no_follow(w / "link"));
}

// Makes a file that even root cannot remove, for as long as it lives.
class ImmutableFile {
public:
  explicit ImmutableFile(const std::string &path) : path(path) {
    write_file(path);
    ok = set(true);
  }
  ~ImmutableFile() { release(); }
  void release() {
    if (ok)
      set(false);
    ok = false;
  }
  bool ok;

private:
  bool set(bool on) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
      return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done && (!on || unlink(path.c_str()) != 0);
  }
  std::string path;
};

TEST_F(GURLFiles, EmptyDirRetriesAFailedRemovalOnceAfterThePause) {
  const std::string d = w / "d";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ImmutableFile stuck(d + "/stuck");
  if (!stuck.ok)
    GTEST_SKIP() << "no immutable files on this file system";

  EXPECT_EQ(url_of(d).empty_dir(0), -1); // no retry
  EXPECT_EQ(url_of(d).empty_dir(50), -1); // the retry fails too
  EXPECT_TRUE(exists_no_follow(d + "/stuck"));

  // Released while the walk waits: the one retry removes it.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stuck.release();
  });
  const int rc = url_of(d).empty_dir(1000);
  releaser.join();
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(exists_no_follow(d + "/stuck"));
}

TEST_F(GURLFiles, ResolveLinks) {
  ASSERT_EQ(mkdir((w / "x").c_str(), 0700), 0);
  write_file(w / "x/f");
  ASSERT_EQ(mkdir((w / "dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("x/f", (w / "rel").c_str()), 0);
  ASSERT_EQ(symlink((w / "x/f").c_str(), (w / "abs").c_str()), 0);
  ASSERT_EQ(symlink("rel", (w / "chain").c_str()), 0);
  ASSERT_EQ(symlink("dir", (w / "todir").c_str()), 0);
  ASSERT_EQ(symlink("cycle2", (w / "cycle1").c_str()), 0);
  ASSERT_EQ(symlink("cycle1", (w / "cycle2").c_str()), 0);

  auto resolved = [](const std::string &path) {
    return std::string(url_of(path).resolve_links().local_path_native());
  };
  EXPECT_EQ(resolved(w / "x/f"), w / "x/f"); // not a link
  EXPECT_EQ(resolved(w / "rel"), w / "x/f");
  EXPECT_EQ(resolved(w / "abs"), w / "x/f");
  EXPECT_EQ(resolved(w / "chain"), w / "x/f");
  EXPECT_EQ(resolved(w / "todir"), w / "todir"); // a link to a directory stays
  EXPECT_EQ(resolved(w / "cycle1"), w / "cycle1");
  EXPECT_EQ(resolved(w / "none"), w / "none");
}

// A target named with a byte that is neither UTF-8 nor text of the locale
// has no file URL: the walk stops at the link that names it, never at the
// empty URL.
TEST_F(GURLFiles, ResolveLinksStopsAtALinkWhoseTargetHasNoUrl) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  write_file(w / "caf\xE9");
  ASSERT_EQ(symlink("caf\xE9", (w / "l").c_str()), 0);
  ASSERT_EQ(symlink("l", (w / "l2").c_str()), 0);
  const std::string l = std::string(url_of(w / "l").resolve_links().local_path_native());
  const std::string l2 = std::string(url_of(w / "l2").resolve_links().local_path_native());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(l, w / "l");
  EXPECT_EQ(l2, w / "l");
}

TEST_F(GURLFiles, ResolveLinksStopsOnALinkTheCleanUpFoldsOntoItself) {
  // "x/../l" names the link l itself once ".." is removed from the text,
  // while the system reads it through the link x into t/u, and so reaches
  // the plain file t/l: stat succeeds every time.
  ASSERT_EQ(url_of(w / "t/u").make_dirs(), 0);
  write_file(w / "t/l");
  ASSERT_EQ(symlink("t/u", (w / "x").c_str()), 0);
  ASSERT_EQ(symlink("x/../l", (w / "l").c_str()), 0);
  const GURL r = url_of(w / "l").resolve_links();
  EXPECT_EQ(std::string(r.local_path_native()), w / "l");
}

TEST_F(GURLFiles, ALinkTargetIsCutAt1025Bytes) {
  // The target names a file whose 1025-byte prefix is a real path.
  std::string rel;
  while (rel.size() < 1025 - 101)
    rel += std::string(100, 'd') + "/";
  rel += std::string(1025 - rel.size(), 'f');
  ASSERT_EQ(rel.size(), 1025u);
  ASSERT_EQ(url_of(w / rel).parent().make_dirs(), 0);
  write_file(w / rel);
  write_file(w / (rel + "_longer")); // stat must find the whole target
  ASSERT_EQ(symlink((rel + "_longer").c_str(), (w / "long").c_str()), 0);
  EXPECT_EQ(std::string(url_of(w / "long").resolve_links().local_path_native()), w / rel);
}

} // namespace
