// The full catalogue: the search for "messages.xml", its includes, the
// errors of loading, the entry points and the stream message writers.  The
// two profile directories of each case are the configuration directory
// (first) and the program's own directory (second), both ahead of the
// system's directories.
#include "ByteStream.h"
#include "GURL.h"
#include "QuibMessage.h"

#include "test_quibmessage_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace QUIB;

namespace {

// The built-in text for an identifier without a definition. The identifier follows it with its
// "\003" marker still on, then one "Parameter" line for each parameter.
const std::string unrecognized_head = "** Unrecognized Quib Message:\n\t** Message name:  ";

// Leaves out the enclosing M, so that a case can set a HEAD beside the BODY in the same document.
std::string body_element(const std::string &messages) {
  return "<BODY>\n" + messages + "</BODY>\n";
}

// A whole message document.
std::string body(const std::string &messages) { return "<M>\n" + body_element(messages) + "</M>\n"; }

// Both strings go into the attributes unescaped, so callers must pass text without quotes, "&" or
// "<".
std::string message(const std::string &name, const std::string &value) {
  return "<MESSAGE name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// Two profile directories, d1 before d2.
struct Profiles {
  quibtest::TempDir tmp;
  std::string d1, d2;
  // All of this must stand before the first lookup: the list of profile directories is computed
  // once per process, and later changes to the environment go unseen. d2 becomes a profile
  // directory only through the invocation name, which is why an executable file has to exist
  // there.
  Profiles() {
    quibtest::isolate_environment(tmp.path("home"));
    d1 = tmp.dir("d1");
    d2 = tmp.dir("prog/bin");
    tmp.file("prog/bin/prog", "#!/bin/sh\n");
    chmod(tmp.path("prog/bin/prog").c_str(), 0755);
    setenv("QUIB_CONFIG_DIR", d1.c_str(), 1);
    QuibMessage::SetInvocationName(tmp.path("prog/bin/prog").c_str());
  }
  // Load errors name a file by its URL, not its path. Expected texts go through the same
  // conversion, so they match whatever the temporary directory is called.
  std::string url(const std::string &path) const {
    return std::string(GURL::Filename::UTF8(path.c_str()).text());
  }
};

// The copy into a std::string makes comparisons go by content.
std::string tr(const char *msg) { return std::string(QuibMessageLite::TranslateUTF8(msg)); }

} // namespace

// A HEAD without a BODY is enough for a file to count as found, so the search ends in d1. Its
// include is then taken from d1 too, ahead of the file of that name in d2.
TEST(MessageFiles, HeadOnlyFileIsTakenWithItsIncludes) {
  // The message factory and the profile list belong to the process, so a case sharing its process
  // with another would see what that one had loaded.
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", "<M><HEAD><INCLUDE name=\"extra.xml\"/></HEAD></M>");
    p.tmp.file("d1/extra.xml", body(message("A.b", "from extra")));
    p.tmp.file("prog/bin/extra.xml", body(message("A.b", "wrong extra")));
    // Never read: it would report its parse error.
    p.tmp.file("prog/bin/messages.xml", "<M><BODY></X>");
    EXPECT_EQ(tr("\003A.b"), "from extra");
  });
}

// The recorded error is itself a message, translated with the definitions found later in d2. Its
// parameters are BODY, 2, X and 3: the text places the first three, and the fourth, the line of
// the wrong end tag, gets a "Parameter" line. The second lookup shows that the error is dropped
// once it has been shown.
TEST(MessageFiles, ParseFailureIsShownOnceAndTheSearchGoesOn) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", "<M>\n<BODY>\n</X>\n");
    p.tmp.file("prog/bin/messages.xml",
               body(message("A.b", "defined in d2") +
                    message("XMLTags.unmatched_end", "%1!s! (line %2!s!) closed by %3!s!")));
    EXPECT_EQ(tr("\003A.b"), "Failed to parse XML message file:\n\t'" +
                                 p.url(p.d1 + "/messages.xml") +
                                 "'.\nBODY (line 2) closed by X\n\t   Parameter: 3\ndefined in d2");
    EXPECT_EQ(tr("\003A.b"), "defined in d2");
  });
}

// Well-formed XML with neither part does not end the search. It is no error either, as the text is
// exactly "second".
TEST(MessageFiles, FilesWithoutBodyOrHeadArePassedOver) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", "<M><OTHER/></M>");
    p.tmp.file("prog/bin/messages.xml", body(message("A.b", "second")));
    EXPECT_EQ(tr("\003A.b"), "second");
  });
}

// Unlike an unreadable file, a directory of that name leaves no error line before the text.
TEST(MessageFiles, DirectoryNamedMessagesXmlIsPassedOver) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.dir("d1/messages.xml");
    p.tmp.file("prog/bin/messages.xml", body(message("A.b", "second")));
    EXPECT_EQ(tr("\003A.b"), "second");
  });
}

// What the system says about the failure differs between the two branches, so only the ends of the
// text are compared. The last 7 characters are the line feed and "second".
TEST(MessageFiles, UnreadableFileIsRecordedAndPassedOver) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    const std::string f = p.d1 + "/messages.xml";
    if (getuid() == 0) {
      // A plain file whose reading fails, even for the superuser.
      ASSERT_EQ(symlink("/proc/self/mem", f.c_str()), 0);
    } else {
      // The content is valid on purpose: if the file were read after all, "unreadable" would come
      // out in place of "second".
      p.tmp.file("d1/messages.xml", body(message("A.b", "unreadable")));
      // Mode 0 stops an ordinary user from opening the file; the superuser is not bound by it,
      // hence the other branch.
      chmod(f.c_str(), 0);
    }
    p.tmp.file("prog/bin/messages.xml", body(message("A.b", "second")));
    const std::string text = tr("\003A.b");
    const std::string head = "Failed to parse XML message file:\n\t'" + p.url(f) + "'.\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    EXPECT_EQ(text.substr(text.size() - 7), "\nsecond") << text;
  });
}

// A.b is defined twice and the later entry, "y", wins. C.d is missing from more.xml and keeps
// "own".
TEST(MessageFiles, IncludedDefinitionsOverride) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    // The HEAD standing before the BODY changes nothing: a file's own
    // definitions enter first, then those of its includes.
    p.tmp.file("d1/messages.xml", "<M><HEAD><INCLUDE name=\"more.xml\"/></HEAD>" +
                                      body_element(message("A.b", "x") + message("C.d", "own")) +
                                      "</M>");
    p.tmp.file("d1/more.xml", body(message("A.b", "y")));
    EXPECT_EQ(tr("\003A.b\n\003C.d"), "y\nown");
  });
}

TEST(MessageFiles, EachNameIsReadOnce) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml",
               "<M><HEAD><INCLUDE name=\"one.xml\"/><INCLUDE name=\"two.xml\"/>"
               "<INCLUDE name=\"messages.xml\"/><INCLUDE name=\"missing.xml\"/></HEAD>" +
                   body_element(message("Main.m", "main")) + "</M>");
    // Both include common.xml, and themselves.  Whichever is read first,
    // the other's definition of K comes after common.xml's: read a second
    // time, common.xml would win.
    p.tmp.file("d1/one.xml", "<M><HEAD><INCLUDE name=\"common.xml\"/><INCLUDE name=\"one.xml\"/>"
                             "</HEAD>" + body_element(message("K.k", "one")) + "</M>");
    p.tmp.file("d1/two.xml", "<M><HEAD><INCLUDE name=\"common.xml\"/><INCLUDE name=\"two.xml\"/>"
                             "</HEAD>" + body_element(message("K.k", "two")) + "</M>");
    p.tmp.file("d1/common.xml", body(message("K.k", "common") + message("C.c", "common")));
    const std::string text = tr("\003Main.m\n\003C.c\n\003K.k");
    EXPECT_TRUE(text == "main\ncommon\none" || text == "main\ncommon\ntwo") << text;
  });
}

// An include is looked for beside the file that names it: "sub.xml" inside lang/fr.xml means
// lang/sub.xml, although d1 has a sub.xml as well.
TEST(MessageFiles, IncludesWithADirectoryPart) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", "<M><HEAD><INCLUDE name=\"lang/fr.xml\"/></HEAD></M>");
    p.tmp.file("d1/lang/fr.xml",
               "<M><HEAD><INCLUDE name=\"sub.xml\"/></HEAD>" + body_element(message("A.b", "fr")) +
                   "</M>");
    p.tmp.file("d1/lang/sub.xml", body(message("C.d", "lang/sub")));
    p.tmp.file("d1/sub.xml", body(message("C.d", "wrong sub")));
    EXPECT_EQ(tr("\003A.b\n\003C.d"), "fr\nlang/sub");
  });
}

// Finding no file is not an error: the built-in texts serve, and the object in place is still the
// full catalogue, as the cast shows.
TEST(MessageFiles, NoMessageFileAtAll) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    EXPECT_EQ(tr("\003ByteStream.open_fail\tx.txt"),
              unrecognized_head + "\003ByteStream.open_fail\n\t   Parameter: x.txt");
    EXPECT_NE(dynamic_cast<const QuibMessage *>(&QuibMessageLite::Factory()), nullptr);
  });
}

// C.d comes from the file, so a queued stream adds to the files and replaces only the names it
// defines.
TEST(MessageFiles, QueuedStreamsOverrideTheFiles) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", body(message("A.b", "file") + message("C.d", "file too")));
    const std::string queued = body(message("A.b", "queued"));
    QuibMessage::QueueStream(ByteStream::create(queued.data(), queued.size()));
    EXPECT_EQ(tr("\003A.b\n\003C.d"), "queued\nfile too");
  });
}

// The first lookup settles which kind of catalogue the process has. The lite lookup must therefore
// come first here; the program name set after it changes nothing, and the definition on disk stays
// unseen. Profiles is not used because it sets an invocation name straight away.
TEST(MessageFiles, ALightCatalogueStaysLight) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path());
    tmp.file("cfg/messages.xml", body(message("A.b", "file")));
    setenv("QUIB_CONFIG_DIR", tmp.path("cfg").c_str(), 1);
    char buf[200];
    catalogue_lite_lookup_utf8(buf, sizeof buf, "\003A.b");
    EXPECT_EQ(std::string(buf), unrecognized_head + "\003A.b");
    catalogue_set_program_name("prog");
    catalogue_lookup_utf8(buf, sizeof buf, "\003A.b");
    EXPECT_EQ(std::string(buf), unrecognized_head + "\003A.b");
    EXPECT_EQ(dynamic_cast<const QuibMessage *>(&QuibMessageLite::Factory()), nullptr);
  });
}

// A text that does not fit with its final zero byte gives an empty string, never a cut one:
// "12345" needs 6 bytes and fits, "123456" needs 7. The accented word is 5 bytes long, so it fits
// in 6 and not in 5. Size 0 writes nothing at all. The refills with "xxxxx" keep an earlier result
// from passing for a new one.
TEST(CatalogueEntryPoints, LookupsIntoBuffers) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", body(message("Five.f", "12345") + message("Six.s", "123456") +
                                       message("Utf.u", "\xc3\xa9t\xc3\xa9")));
    char buf[6];
    catalogue_lookup_utf8(buf, 6, "\003Five.f");
    EXPECT_STREQ(buf, "12345");
    std::memcpy(buf, "xxxxx", 6);
    catalogue_lookup_utf8(buf, 6, "\003Six.s");
    EXPECT_STREQ(buf, "");
    std::memcpy(buf, "xxxxx", 6);
    catalogue_lookup_utf8(buf, 0, "\003Five.f");
    EXPECT_STREQ(buf, "xxxxx");
    catalogue_lite_lookup_utf8(buf, 6, nullptr);
    EXPECT_STREQ(buf, "");
    // In C.UTF-8 the native text is the same bytes.
    catalogue_lookup_native(buf, 6, "\003Utf.u");
    EXPECT_STREQ(buf, "\xc3\xa9t\xc3\xa9");
    catalogue_lookup_native(buf, 5, "\003Utf.u");
    EXPECT_STREQ(buf, "");
  });
}

// A null name leaves the stored name alone and returns it, but still installs the full catalogue's
// factory. The locale changes last, because the earlier checks need none of it.
TEST(CatalogueEntryPoints, ProgramName) {
  QUIB_IN_FRESH_PROCESS({
    EXPECT_STREQ(catalogue_set_program_name(nullptr), "");
    EXPECT_EQ(QuibMessageLite::Factory, &QuibMessage::MakeFullCatalogue);
    EXPECT_STREQ(catalogue_set_program_name("/opt/bin/xmltoutf8"), "/opt/bin/xmltoutf8");
    EXPECT_STREQ(catalogue_set_program_name(nullptr), "/opt/bin/xmltoutf8");
    EXPECT_EQ(std::string(QuibMessage::InvocationName()), "/opt/bin/xmltoutf8");
    // Not valid in the locale's encoding: the name becomes empty.
    setlocale(LC_ALL, "C");
    EXPECT_STREQ(catalogue_set_program_name("caf\xc3\xa9"), "");
  });
}

// The format variants fill in the printf arguments first and translate afterwards:
// "\003A.b\t%s-%d" becomes "\003A.b\tx-5" and then "alpha x-5". Each writer ends its output with a
// line feed. The broken stream is queued after the catalogue has loaded and is still picked up by
// the next lookup.
TEST(CatalogueEntryPoints, WritersNeverRaise) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", body(message("A.b", "alpha %1!s!")));
    EXPECT_EQ(quibtest::capture_stderr([] { catalogue_write_error("\003A.b\tone\nplain"); }),
              "alpha one\nplain\n");
    EXPECT_EQ(quibtest::capture_stderr([] { catalogue_format_error_utf8("\003A.b\t%s-%d", "x", 5); }),
              "alpha x-5\n");
    EXPECT_EQ(quibtest::capture_stderr([] { catalogue_format_error_native("%s %d", "plain", 7); }),
              "plain 7\n");
    EXPECT_EQ(quibtest::capture_fd(1, [] { catalogue_write_output("\003A.b\tout"); }),
              "alpha out\n");
    // A stream that fails to load makes the translation raise; the writer
    // swallows it.
    QuibMessageLite::QueueStream(ByteStream::create("<M></X>", 7));
    EXPECT_EQ(quibtest::capture_stderr([] { catalogue_write_error("\003A.b\tlost"); }), "");
  });
}

// Translation happens on writing, so the stream holds finished text, and no line feed is added.
// The second message therefore brings its own in front. The seek is needed because writing leaves
// the position at the end.
TEST(StreamMessages, WriteMessageTranslates) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("d1/messages.xml", body(message("A.b", "alpha %1!s! %2!d!")));
    GP<ByteStream> mem = ByteStream::create();
    mem->write_message("\003Z.z\tq");
    mem->write_formatted_message("\n\003A.b\t%s\t%d", "one", 2);
    mem->seek(0);
    EXPECT_EQ(std::string(mem->read_all_utf8()),
              unrecognized_head + "\003Z.z\n\t   Parameter: q\nalpha one 2");
    EXPECT_EQ(QuibMessageLite::Factory, &QuibMessage::MakeFullCatalogue);
  });
}
