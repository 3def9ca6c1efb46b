// More cases of the catalogue: marker formats at their edges, the built-in
// texts behind empty definitions, included files that fail, and the cuts of
// a real locale name.
#include "ByteStream.h"
#include "GURL.h"
#include "QuibMessage.h"

#include "test_quibmessage_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace QUIB;

namespace {

const std::string unrecognized_head = "** Unrecognized Quib Message:\n\t** Message name:  ";

std::string body(const std::string &messages) {
  return "<M>\n<BODY>\n" + messages + "</BODY>\n</M>\n";
}

std::string message(const std::string &name, const std::string &value) {
  return "<MESSAGE name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

class Catalogue : public QuibMessageLite {};

GP<Catalogue> catalogue_of(const std::string &messages) {
  GP<Catalogue> c = new Catalogue;
  const std::string doc = body(messages);
  c->LoadStream(ByteStream::create(doc.data(), doc.size()));
  return c;
}

std::string translate(const QuibMessageLite &c, const std::string &msg) {
  return std::string(c.Translate(GUTF8String(msg.c_str())));
}

struct Case {
  std::string text;
  std::string arg;
  std::string expected;
};

} // namespace

// Through a loaded catalogue, as a message file gives them.
TEST(MarkerEdges, FromADefinition) {
  const Case cases[] = {
      // "0" is no flag of "s", also where it reads like a width.
      {"[%1!05s!]", "ab", "[ab]"},
      {"[%1!-05s!]", "ab", "[ab]"},
      {"[%1!5s!]", "ab", "[   ab]"},
      {"[%1!05d!]", "42", "[00042]"},
      {"[%1!-5.3d!]", "7", "[007  ]"},
      {"[%1!.3s!]", "abcdef", "[abc]"},
      {"[%1!.0f!]", "2.5", "[2]"},
      {"[%1!9999s!]", "", "[" + std::string(9999, ' ') + "]"},
      {"[%1!10000s!]", "ab", "[ab]"},
  };
  for (const Case &c : cases) {
    GP<Catalogue> cat = catalogue_of("<MESSAGE name=\"T.t\" value=\"" + c.text + "\"/>\n");
    EXPECT_EQ(translate(*cat, "\003T.t\t" + c.arg), c.expected) << c.text;
  }
}

// A definition that is there but empty leaves the built-in texts in force.
TEST(BuiltInTexts, BehindEmptyDefinitions) {
  GP<Catalogue> cat = catalogue_of(message("QuibMessage.Parameter", "") +
                                   message("QuibMessage.Unrecognized", "") +
                                   "<MESSAGE name=\"QuibMessage.failed_to_parse_XML\">\n  \n"
                                   "</MESSAGE>\n" +
                                   message("Other.o", "x"));
  EXPECT_EQ(translate(*cat, "\003QuibMessage.Parameter\tv"), "\t   Parameter: v");
  EXPECT_EQ(translate(*cat, "\003Z.z\tp"), unrecognized_head + "\003Z.z\n\t   Parameter: p");
  EXPECT_EQ(translate(*cat, "\003QuibMessage.failed_to_parse_XML\tfile:///m.xml"),
            "Failed to parse XML message file:\n\t'file:///m.xml'.");
}

namespace {

struct Profiles {
  quibtest::TempDir tmp;
  Profiles() {
    quibtest::isolate_environment(tmp.path("home"));
    tmp.dir("cfg");
    setenv("QUIB_CONFIG_DIR", tmp.path("cfg").c_str(), 1);
    QuibMessage::UseFullMessages();
  }
  std::string url(const std::string &rel) const {
    return std::string(GURL::Filename::UTF8(tmp.path(rel).c_str()).text());
  }
};

std::string tr(const char *msg) { return std::string(QuibMessageLite::TranslateUTF8(msg)); }

} // namespace

// An included file that does not parse is recorded under its own name; the
// including file's definitions and its other includes still count.
TEST(IncludedFiles, AFailingIncludeIsRecorded) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("cfg/messages.xml",
               "<M><HEAD><INCLUDE name=\"bad.xml\"/><INCLUDE name=\"sub\"/></HEAD>" +
                   std::string("<BODY>") + message("A.b", "main") +
                   message("XMLTags.bad_form", "an end tag too many") + "</BODY></M>");
    p.tmp.file("cfg/bad.xml", "<M></M></M>");
    p.tmp.dir("cfg/sub"); // a directory: passed over without an error
    EXPECT_EQ(tr("\003A.b"), "Failed to parse XML message file:\n\t'" + p.url("cfg/bad.xml") +
                                 "'.\nan end tag too many\nmain");
    EXPECT_EQ(tr("\003A.b"), "main");
  });
}

// The errors of the language files come ahead of those of the message
// files; a language file without any BODY is one of them.
TEST(IncludedFiles, LanguageFileErrorsComeFirst) {
  QUIB_IN_FRESH_PROCESS({
    Profiles p;
    p.tmp.file("cfg/languages.xml", "<LANGUAGES><HEAD/></LANGUAGES>");
    p.tmp.file("cfg/messages.xml", "<M><BODY></M>");
    p.tmp.file("home/.Quib/messages.xml",
               body(message("A.b", "home") + message("XMLAnno.extra_body", "one BODY") +
                    message("XMLTags.unmatched_end", "%1!s!%2!s!/%3!s!%4!s!")));
    EXPECT_EQ(tr("\003A.b"), "Failed to parse XML message file:\n\t'" +
                                 p.url("cfg/languages.xml") +
                                 "'.\none BODY\nFailed to parse XML message file:\n\t'" +
                                 p.url("cfg/messages.xml") + "'.\nBODY1/M1\nhome");
  });
}

namespace {

// The profile list as paths below root, without a trailing "/".
std::vector<std::string> paths_below(const std::string &root) {
  std::vector<std::string> paths;
  const GList<GURL> list = QuibMessage::GetProfilePaths();
  for (GPosition at = list.first_position(); at; ++at) {
    std::string path(list[at].local_path_utf8());
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    if (path.compare(0, root.size(), root) == 0)
      paths.push_back(path.substr(root.size()));
  }
  return paths;
}

} // namespace

// The cuts of a locale name the system knows: the whole name is tried as a
// directory, then the name up to its ".", which the language map knows, so
// the name up to its "_" is not tried.
TEST(LocaleDirectories, CutsOfARealLocaleName) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    setenv("LC_ALL", "en_US.ISO-8859-1", 1);
    const char *set = setlocale(LC_CTYPE, "");
    if (!set) {
      std::fprintf(stderr, "the locale en_US.ISO-8859-1 is not installed\n");
      return;
    }
    const std::string name = set;
    setlocale(LC_CTYPE, "C");
    tmp.file("cfg/languages.xml",
             "<LANGUAGES><BODY><LANGUAGE locale=\"en_US\" src=\"english\"/></BODY></LANGUAGES>");
    tmp.dir("cfg/" + name);
    tmp.dir("home/.Quib/osi/" + name);
    tmp.dir("cfg/english");
    tmp.dir("home/.Quib/osi/english");
    tmp.dir("cfg/en");
    tmp.dir("cfg/C");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    EXPECT_EQ(paths_below(r),
              (std::vector<std::string>{"/cfg/" + name, "/cfg/english", "/cfg", "/home/.Quib",
                                        "/home/.Quib/osi/" + name, "/home/.Quib/osi/english",
                                        "/home/.Quib/osi"}));
    // The category is left as it was.
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  });
}

// A hit whose source directories are all missing still ends the pass; as
// it added nothing, "C" is tried next.
TEST(LocaleDirectories, AHitWithMissingSourcesLeadsToC) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.file("cfg/languages.xml",
             "<L><BODY><LANGUAGE locale=\"C.UTF-8\" src=\"missing\"/></BODY></L>");
    tmp.dir("cfg/osi/C.UTF-8");
    tmp.dir("cfg/C");
    setenv("QUIB_CONFIG_DIR", (r + "/cfg").c_str(), 1);
    EXPECT_EQ(paths_below(r), (std::vector<std::string>{"/cfg/C", "/cfg", "/cfg/osi"}));
  });
}

// A program name that starts with "~/" is a path in the home directory.
TEST(ProgramDirectory, NameInTheHomeDirectory) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    const std::string r = tmp.path();
    quibtest::isolate_environment(r + "/home");
    tmp.file("home/bin/prog", "#!/bin/sh\n");
    tmp.dir("home/share/quib");
    unsetenv("PATH");
    QuibMessage::SetInvocationName("~/bin/prog");
    EXPECT_EQ(paths_below(r), (std::vector<std::string>{"/home/bin", "/home/share/quib"}));
  });
}

// In a Latin-1 locale the native lookup compares the length of the
// converted text, and the program name is taken from that encoding.
TEST(CatalogueEntryPoints, InALatin1Locale) {
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path("home"));
    if (!setlocale(LC_ALL, "en_US.ISO-8859-1")) {
      std::fprintf(stderr, "the locale en_US.ISO-8859-1 is not installed\n");
      return;
    }
    tmp.file("cfg/messages.xml",
             body(message("Utf.u", "\xc3\xa9t\xc3\xa9") + message("Euro.e", "\xe2\x82\xac")));
    setenv("QUIB_CONFIG_DIR", tmp.path("cfg").c_str(), 1);
    EXPECT_STREQ(catalogue_set_program_name("caf\xe9"), "caf\xc3\xa9");
    char buf[8];
    catalogue_lookup_native(buf, 4, "\003Utf.u");
    EXPECT_STREQ(buf, "\xe9t\xe9");
    catalogue_lookup_utf8(buf, 4, "\003Utf.u");
    EXPECT_STREQ(buf, "");
    // Text the locale cannot hold comes as its UTF-8 bytes.
    catalogue_lookup_native(buf, 4, "\003Euro.e");
    EXPECT_STREQ(buf, "\xe2\x82\xac");
    EXPECT_EQ(std::string(QuibMessage::TranslateNative("\003Utf.u")), "\xe9t\xe9");
  });
}
