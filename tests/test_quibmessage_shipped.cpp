// The message file shipped with the library: it parses, and gives every
// identifier the system raises a text with a place for each parameter.
#include "ByteStream.h"
#include "GURL.h"
#include "QuibMessage.h"

#include "test_quibmessage_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <regex>
#include <set>
#include <string>

using namespace QUIB;

namespace {

// One identifier and the number of values that go with it; the test hands over exactly that many.
struct Raised {
  const char *id;
  int parameters;
};

const Raised raised[] = {
    {"GException.outofmemory", 0},
    {"GSmartPointer.suspicious", 0},
    {"GThreads.not_acq_broad", 0},
    {"GThreads.not_acq_signal", 0},
    {"GThreads.not_acq_wait", 0},
    {"GThreads.uncaught", 0},
    {"GThreads.unrecognized", 0},
    {"GStringRep.appendUTF8toNative", 0},
    {"GStringRep.appendNativeToUTF8", 0},
    {"GStringRep.NativeToNative", 0},
    {"GStringRep.UTF8ToUTF8", 0},
    {"GString.bad_subscript", 0},
    {"GContainer.illegal_subscript", 0},
    {"GContainer.bad_args", 0},
    {"GContainer.bad_howmany", 0},
    {"GContainer.bad_sub2", 0},
    {"GContainer.bad_pos_cont", 0},
    {"GContainer.bad_pos_null", 0},
    {"GContainer.bad_pos", 0},
    {"GContainer.cannot_add", 0},
    {"arrays.resize", 0},
    {"arrays.ill_arg", 0},
    {"arrays.ill_sub", 0},
    {"EOF", 0},
    {"ByteStream.not_implemented", 0},
    {"ByteStream.cant_read", 0},
    {"ByteStream.cant_write", 0},
    {"ByteStream.backward", 0},
    {"ByteStream.bad_arg", 0},
    {"ByteStream.seek", 0},
    {"ByteStream.write_error", 0},
    {"ByteStream.bad_mode", 0},
    {"ByteStream.open_fail", 2},
    {"ByteStream.open_fail2", 0},
    {"ByteStream.no_read", 0},
    {"ByteStream.no_write", 0},
    {"bad_arg", 1},
    {"ByteStream.seek_error2", 0},
    {"UnicodeByteStream.undecodable", 1},
    {"GURL.no_protocol", 1},
    {"GURL.fail_to_file", 0},
    {"GURL.fail_to_URL", 0},
    {"GURL.big_name", 0},
    {"XMLTags.no_GP", 0},
    {"XMLTags.raw_string", 1},
    {"XMLTags.bad_tag", 1},
    {"XMLTags.bad_PI", 1},
    {"XMLTags.bad_comment", 1},
    {"XMLTags.unmatched_end", 4},
    {"XMLTags.bad_form", 0},
    {"XMLTags.no_body", 0},
    {"XMLAnno.extra_body", 0},
};

class Shipped : public QuibMessageLite {};

// Loads the file into a catalogue of its own. The path hangs on source_dir(), which falls back to
// the current directory, so without QUIB_TEST_SOURCE_DIR the tests must run from the top of the
// source tree.
GP<Shipped> shipped() {
  GP<Shipped> cat = new Shipped;
  const std::string path = quibtest::source_dir() + "/share/quib/messages.xml";
  cat->LoadStream(ByteStream::create(GURL::Filename::UTF8(path.c_str()), "rb"));
  return cat;
}

// The identifiers of every ERR_MSG("...") in the sources of a directory.
void identifiers_in(const std::string &dir, std::set<std::string> &ids) {
  // Looks at this directory alone, not below it. One that can't be opened adds nothing and reports
  // nothing; the caller's count of identifiers is what notices.
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  // Matches a single literal that fills the parentheses with no spaces, so ERR_MSG("EOF") gives
  // EOF, while an identifier held in a variable is passed over.
  static const std::regex err_msg("ERR_MSG\\(\"([^\"]+)\"\\)");
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (name.substr(dot) != ".cpp" && name.substr(dot) != ".h"))
      continue;
    // Must be a named string: the regex iterators point into it for the whole loop.
    const std::string text = quibtest::read_file(dir + "/" + name);
    for (std::sregex_iterator m(text.begin(), text.end(), err_msg), end; m != end; ++m)
      ids.insert((*m)[1]);
  }
  closedir(d);
}

} // namespace

TEST(ShippedMessages, EveryIdentifierHasAFullText) {
  GP<Shipped> cat = shipped();
  for (const Raised &r : raised) {
    // Builds the raised form: byte 3, the identifier, then a tab before each value.
    // ByteStream.open_fail, with 2 parameters, gets two tabs and two values.
    std::string msg = std::string("\003") + r.id;
    for (int i = 1; i <= r.parameters; ++i)
      msg += "\t<param" + std::to_string(i) + ">";
    const std::string text(cat->Translate(msg.c_str()));
    EXPECT_EQ(text.find("Unrecognized"), std::string::npos) << r.id << ": " << text;
    EXPECT_EQ(text.find("Parameter:"), std::string::npos) << r.id << ": " << text;
    // A percent sign left over counts as a place that no value filled, so a shipped text can't
    // contain a literal one either.
    EXPECT_EQ(text.find('%'), std::string::npos) << r.id << ": " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << r.id << ": " << text;
    // The reverse check: a text that leaves out a value would pass the tests above, so each
    // made-up value is looked for in the result.
    for (int i = 1; i <= r.parameters; ++i)
      EXPECT_NE(text.find("<param" + std::to_string(i) + ">"), std::string::npos)
          << r.id << ": " << text;
  }
}

// Also what the sources raise today: a new identifier needs its text.
TEST(ShippedMessages, EveryIdentifierInTheSourcesIsDefined) {
  GP<Shipped> cat = shipped();
  std::set<std::string> ids;
  identifiers_in(quibtest::source_dir() + "/libquib", ids);
  identifiers_in(quibtest::source_dir() + "/tools", ids);
  // A wrong source directory yields an empty set, and the loop below would then pass without
  // checking anything.
  EXPECT_GT(ids.size(), 30u);
  for (const std::string &id : ids) {
    if (id.compare(0, 12, "QuibMessage.") == 0)
      continue; // the catalogue's own, with built-in texts
    GUTF8String text, number;
    // An identifier without an entry shows as an empty text; the number is needed for the call but
    // not checked.
    cat->FindText(id.c_str(), text, number);
    EXPECT_NE(text.length(), 0) << id << " has no text in share/quib/messages.xml";
  }
}
