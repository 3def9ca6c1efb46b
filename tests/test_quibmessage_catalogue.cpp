// The light catalogue: definitions loaded from message documents, the texts
// they give, pending load errors, and the process-wide factory and queue.
#include "ByteStream.h"
#include "QuibMessage.h"

#include "test_quibmessage_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace QUIB;

namespace {

GP<ByteStream> stream_of(const std::string &xml) {
  return ByteStream::create(xml.data(), xml.size());
}

// Definitions count inside a BODY. The root's name is free: other tests here load the same
// elements under "M".
std::string doc(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<MESSAGES>\n<BODY>\n" + body + "</BODY>\n</MESSAGES>\n";
}

// A catalogue of its own, apart from the process-wide one.
class Catalogue : public QuibMessageLite {
public:
  // Fills the inherited load_errors directly, which gives the state a failed load leaves behind
  // without needing a broken file.
  void set_load_errors(const char *errors) { load_errors = errors; }
};

// Loads the document straight into a new object, bypassing the factory and its queue, so these
// tests can share one process.
GP<Catalogue> catalogue_of(const std::string &body) {
  GP<Catalogue> c = new Catalogue;
  c->LoadStream(stream_of(doc(body)));
  return c;
}

// Takes the base class, so it serves both a local Catalogue and the one returned by Factory.
std::string translate(const QuibMessageLite &c, const std::string &message) {
  return std::string(c.Translate(GUTF8String(message.c_str())));
}

const std::string unrecognized_head = "** Unrecognized Quib Message:\n\t** Message name:  ";

struct ContentCase {
  std::string element; // the MESSAGE element named "m"
  std::string expected;
};

// Two sets of cases run through this fixture: Content for texts that survive trimming and Empty
// for those that do not.
class DefinitionText : public ::testing::TestWithParam<ContentCase> {};

TEST_P(DefinitionText, IsTrimmedAndDecoded) {
  const ContentCase &c = GetParam();
  GP<Catalogue> cat = catalogue_of(c.element + "\n");
  // The presets reveal what FindText writes. "given" has to be replaced, even by an empty text,
  // while "kept" stays because no element in these cases has a number attribute.
  GUTF8String text = "given", number = "kept";
  cat->FindText("\003m", text, number);
  EXPECT_EQ(std::string(text), c.expected) << c.element;
  EXPECT_EQ(std::string(number), "kept");
}

// One leading newline is dropped but the indentation after it is kept, and white space at the end
// is cut: "\n\n  two\n  lines\n" becomes "\n  two\n  lines". Content counts only up to the first
// child element, so "Hello <b>x</b> world" gives "Hello". A value attribute wins over the content
// and is decoded once, turning "&amp;amp;" into "&amp;".
INSTANTIATE_TEST_SUITE_P(
    Content, DefinitionText,
    ::testing::Values(
        ContentCase{"<MESSAGE name=\"m\">\n    Hello world  \n</MESSAGE>", "    Hello world"},
        ContentCase{"<MESSAGE name=\"m\">  Hello\n</MESSAGE>", "  Hello"},
        ContentCase{"<MESSAGE name=\"m\">Hello &amp; bye</MESSAGE>", "Hello & bye"},
        ContentCase{"<MESSAGE name=\"m\">Hello <b>x</b> world</MESSAGE>", "Hello"},
        ContentCase{"<MESSAGE name=\"m\">\n\n  two\n  lines\n</MESSAGE>", "\n  two\n  lines"},
        ContentCase{"<MESSAGE name=\"m\">x\ny  </MESSAGE>", "x\ny"},
        ContentCase{"<MESSAGE name=\"m\">&#65;&lt;&gt;</MESSAGE>", "A<>"},
        ContentCase{"<MESSAGE name=\"m\" value=\"V &amp;amp; W\">content</MESSAGE>",
                    "V &amp; W"},
        ContentCase{"<MESSAGE NAME=\"m\" VALUE=\"upper\"/>", "upper"}));

// A definition that comes out empty leaves the caller's values alone.
INSTANTIATE_TEST_SUITE_P(
    Empty, DefinitionText,
    ::testing::Values(ContentCase{"<MESSAGE name=\"m\">\n   \n  </MESSAGE>", ""},
                      ContentCase{"<MESSAGE name=\"m\"></MESSAGE>", ""},
                      ContentCase{"<MESSAGE name=\"m\" value=\"\">text</MESSAGE>", ""}));

TEST(CatalogueLookup, MissingAndEmptyDefinitions) {
  // The element without a name must not upset the load; the definitions around it still count.
  GP<Catalogue> cat = catalogue_of("<MESSAGE name=\"A.b\" value=\"x\"/>\n"
                                   "<MESSAGE name=\"E.e\" value=\"\"/>\n"
                                   "<MESSAGE name=\"QuibMessage.Parameter\" value=\"\"/>\n"
                                   "<MESSAGE value=\"no name\"/>\n"
                                   "<message name=\"L.l\" value=\"lower-case element\"/>\n");
  GUTF8String text = "t", number = "n";
  // Repeated \003 marks before the name are skipped, as the lookup of A.b below shows. An unknown
  // name leaves both presets untouched.
  cat->FindText("\003\003Z.z", text, number);
  EXPECT_EQ(std::string(text), "t");
  EXPECT_EQ(std::string(number), "n");
  cat->FindText("\003\003A.b", text, number);
  EXPECT_EQ(std::string(text), "x");
  // An empty value is no definition: unrecognized, or the built-in text.
  EXPECT_EQ(translate(*cat, "\003E.e\tp"),
            unrecognized_head + "\003E.e\n\t   Parameter: p");
  // Element names are matched by case, so the lower-case element defines nothing, although
  // upper-case attribute names are accepted.
  EXPECT_EQ(translate(*cat, "\003L.l"), unrecognized_head + "\003L.l");
  // A parameter that the text has no marker for is not lost but added on its own line, here with
  // the built-in wording because the catalogue's own is empty.
  EXPECT_EQ(translate(*cat, "\003A.b\tq"), "x\n\t   Parameter: q");
}

TEST(CatalogueLookup, NumberAndParameters) {
  GP<Catalogue> cat = catalogue_of(
      "<MESSAGE name=\"E.e\" number=\"17\" value=\"Error %0!d!: %1!s!\"/>\n"
      "<MESSAGE name=\"N.n\" number=\"9\"/>\n"
      "<MESSAGE name=\"O.o\" value=\"[%1!s!]\"/>\n");
  // The definition's number is parameter 0, so %0!d! prints 17, and the first TAB parameter is
  // number 1.
  EXPECT_EQ(translate(*cat, "\003E.e\tx"), "Error 17: x");
  // \v makes the parameter a message of its own, which takes the "y" after the TAB: E.e becomes
  // "Error 17: y" before O.o puts brackets around it. The newline ends the whole message.
  EXPECT_EQ(translate(*cat, "\003O.o\v\003E.e\ty\nplain"), "[Error 17: y]\nplain");
  GUTF8String text, number;
  // A definition may carry a number without any text; the number is still handed over.
  cat->FindText("\003N.n", text, number);
  EXPECT_EQ(std::string(text), "");
  EXPECT_EQ(std::string(number), "9");
  // TranslateOne treats its input as a single message, so the newline stays inside the parameter
  // instead of ending it.
  EXPECT_EQ(std::string(cat->TranslateOne("\003O.o\tz\nnot split here")), "[z\nnot split here]");
  GUTF8String t = "a %1!s! %2!s!";
  // Only the marker with the given number is filled in; %1!s! remains for a later call.
  cat->InsertParameter(t, 2, "two");
  EXPECT_EQ(std::string(t), "a %1!s! two");
}

TEST(CatalogueLookup, LaterDefinitionsReplaceEarlierOnes) {
  GP<Catalogue> cat = catalogue_of("<MESSAGE name=\"A.b\" value=\"first\"/>\n"
                                   "<MESSAGE name=\"A.b\" value=\"second\"/>\n");
  EXPECT_EQ(translate(*cat, "\003A.b"), "second");
  // A second load adds to the catalogue and overrides names it already has. Both BODY elements of
  // the document are read.
  cat->LoadStream(stream_of("<M><BODY><MESSAGE name=\"A.b\" value=\"third\"/></BODY>"
                            "<BODY><MESSAGE name=\"C.d\" value=\"fourth\"/></BODY></M>"));
  EXPECT_EQ(translate(*cat, "\003A.b\n\003C.d"), "third\nfourth");
}

TEST(CatalogueLookup, ParseErrorsPassToTheCaller) {
  // BODY is still open when M ends. A direct LoadStream lets the exception through instead of
  // recording it as a pending error.
  GP<Catalogue> cat = new Catalogue;
  EXPECT_THROW(cat->LoadStream(stream_of("<M><BODY></M>")), GException);
}

TEST(CatalogueLookup, PendingLoadErrorsComeFirstOnce) {
  GP<Catalogue> cat = catalogue_of("<MESSAGE name=\"A.b\" value=\"hello\"/>\n");
  // Pending errors are themselves messages, one per line, and are translated before being put
  // ahead of the result. The first has a built-in text; the second has none and comes out as
  // unrecognized.
  cat->set_load_errors("\003QuibMessage.failed_to_parse_XML\tfile://localhost/d/messages.xml\n"
                       "\003XMLTags.bad_form");
  const std::string first = translate(*cat, "\003A.b");
  EXPECT_EQ(first, "Failed to parse XML message file:\n\t'file://localhost/d/messages.xml'.\n" +
                       unrecognized_head + "\003XMLTags.bad_form\nhello");
  // The first translation used up the pending errors.
  EXPECT_EQ(translate(*cat, "\003A.b"), "hello");
}

// ---- the process-wide catalogue -------------------------------------------

TEST(CatalogueFactory, QueuedStreamsLoadOldestFirst) {
  // Queuing alone creates no catalogue, so Instance is still null until Factory runs. Both streams
  // define A.b and the later load wins, so "two" proves the order. TranslateUTF8 goes through the
  // factory, which is why it sees "three" while the reference obtained earlier did not.
  QUIB_IN_FRESH_PROCESS({
    QuibMessageLite::QueueStream(stream_of(doc("<MESSAGE name=\"A.b\" value=\"one\"/>")));
    QuibMessageLite::QueueStream(stream_of(doc("<MESSAGE name=\"A.b\" value=\"two\"/>")));
    EXPECT_FALSE(QuibMessageLite::Instance());
    const QuibMessageLite &cat = QuibMessageLite::Factory();
    EXPECT_EQ(&cat, QuibMessageLite::Instance().get());
    EXPECT_EQ(dynamic_cast<const QuibMessage *>(&cat), nullptr);
    EXPECT_EQ(translate(cat, "\003A.b"), "two");
    EXPECT_TRUE(QuibMessageLite::PendingStreams().is_empty());
    // A stream queued later waits for the next factory call.
    QuibMessageLite::QueueStream(stream_of(doc("<MESSAGE name=\"A.b\" value=\"three\"/>")));
    EXPECT_EQ(translate(cat, "\003A.b"), "two");
    EXPECT_EQ(std::string(QuibMessageLite::TranslateUTF8("\003A.b")), "three");
    EXPECT_EQ(std::string(QuibMessageLite::TranslateNative("\003A.b")), "three");
  });
}

TEST(CatalogueFactory, AFailingStreamIsDroppedAfterItsError) {
  // Factory throws at the first stream and leaves the second one queued; the next translation
  // loads it and empties the queue.
  QUIB_IN_FRESH_PROCESS({
    QuibMessageLite::QueueStream(stream_of("<M><BODY><MESSAGE name=\"A.b\" value=\"bad\"/>"
                                           "</BODY></X>"));
    QuibMessageLite::QueueStream(stream_of(doc("<MESSAGE name=\"C.d\" value=\"good\"/>")));
    EXPECT_THROW(QuibMessageLite::Factory(), GException);
    EXPECT_EQ(std::string(QuibMessageLite::TranslateUTF8("\003C.d")), "good");
    EXPECT_TRUE(QuibMessageLite::PendingStreams().is_empty());
  });
}

// A translation made after the catalogue was destroyed at exit.
std::string late_text;
// Runs as an exit handler, too late for a test assertion to be reported, so the result goes out as
// the exit status: 0 or 3. _Exit skips the remaining handlers, which could otherwise change it.
// The strings used here were constructed before the handler was registered and are therefore still
// alive.
void translate_late() {
  late_text = std::string(QuibMessageLite::TranslateUTF8("\003A.b\tp"));
  const bool ok = late_text == unrecognized_head + "\003A.b\n\t   Parameter: p";
  if (!ok)
    std::fprintf(stderr, "late translation: [%s]\n", late_text.c_str());
  std::_Exit(ok ? 0 : 3);
}

TEST(CatalogueFactory, TranslationsAfterExitUseTheBuiltInTexts) {
  // Exit handlers and destructors of static objects run in reverse order, so translate_late has to
  // be registered before the catalogue is made in order to run after its destruction. The file
  // defines A.b, so getting the built-in text later shows that the loaded definitions are gone.
  QUIB_IN_FRESH_PROCESS({
    quibtest::TempDir tmp;
    quibtest::isolate_environment(tmp.path());
    tmp.file("cfg/messages.xml", doc("<MESSAGE name=\"A.b\" value=\"from the file\"/>"));
    setenv("QUIB_CONFIG_DIR", tmp.path("cfg").c_str(), 1);
    std::atexit(translate_late);
    QuibMessage::UseFullMessages();
    EXPECT_EQ(std::string(QuibMessageLite::TranslateUTF8("\003A.b")), "from the file");
  });
}

} // namespace
