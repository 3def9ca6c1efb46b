// The message catalogue: message strings turned into the text a user reads,
// from the definitions of the message files found in the profile
// directories.
#ifndef QUIB_QUIBMESSAGE_H
#define QUIB_QUIBMESSAGE_H

#include "GContainer.h"
#include "GSmartPointer.h"
#include "GString.h"

namespace QUIB {

class ByteStream;
class GURL;
class kq_XMLTags;

// The light catalogue: it knows the messages of the streams queued for it,
// and shows every other identifier through its built-in texts.
class QuibMessageLite : public GPEnabled {
public:
  QuibMessageLite();
  virtual ~QuibMessageLite();

  // The way to the one catalogue of the process: made on the first call,
  // and every call loads the streams queued since.
  static const QuibMessageLite &(*Factory)();
  static GP<QuibMessageLite> &Instance();
  static GRefList<ByteStream> &PendingStreams();
  static const QuibMessageLite &MakeLiteCatalogue();
  // Queues a stream of message definitions for the next factory call.
  static void QueueStream(const GP<ByteStream> &bs);

  // Enters the messages of a message document.
  void LoadStream(const GP<ByteStream> &bs);

  // The text of a message string; pending load errors come first, once.
  GUTF8String Translate(const GUTF8String &message) const;
  // The text of one line of a message string.
  GUTF8String TranslateOne(const GUTF8String &line) const;
  // The definition of an identifier (leading marker bytes ignored): its
  // text and its number; both left as given when there is none.
  void FindText(const GUTF8String &id, GUTF8String &text, GUTF8String &number) const;
  // Fills parameter num in at its markers "%num!spec!".
  void InsertParameter(GUTF8String &text, int num, const GUTF8String &arg) const;

  // Through the current factory: the translation written to the error
  // stream with a line feed, or returned.
  static void PrintError(const GUTF8String &message);
  static GUTF8String TranslateUTF8(const GUTF8String &message);
  static GNativeMBString TranslateNative(const GUTF8String &message);

protected:
  GHashMap<GUTF8String, GP<kq_XMLTags>> message_map;
  mutable GUTF8String load_errors;

private:
  QuibMessageLite(const QuibMessageLite &) = delete;
  QuibMessageLite &operator=(const QuibMessageLite &) = delete;
};

// The full catalogue: on creation it also loads the message files of the
// profile directories.
class QuibMessage : public QuibMessageLite {
public:
  QuibMessage();
  ~QuibMessage() override;

  // Makes the factory the full one; loads nothing.
  static void UseFullMessages();
  static const QuibMessageLite &MakeFullCatalogue();
  // Loads "messages.xml" and what it includes; the errors met wait in
  // load_errors.
  void LoadProfiles();

  // The light catalogue's entry points, after switching to the full one.
  static void QueueStream(const GP<ByteStream> &bs);
  static GUTF8String TranslateUTF8(const GUTF8String &message);
  static GNativeMBString TranslateNative(const GUTF8String &message);
  static void PrintError(const GUTF8String &message);

  // The profile directories in search order, computed once per process.
  static GList<GURL> GetProfilePaths();
  // The name the program was started under (UTF-8); reading or setting it
  // switches to the full catalogue.
  static GUTF8String &InvocationName();
  static void SetInvocationName(const GUTF8String &name);
};

} // namespace QUIB

// Plain-function entry points.  Every message is a message string in UTF-8.
extern "C" {
// Stores the program name (in the locale's encoding; null changes nothing)
// and selects the full catalogue; returns the stored name in UTF-8.
const char *catalogue_set_program_name(const char *name);
// The translation copied into buffer when it fits with its NUL, else the
// empty string (nothing at all when size is 0).
void catalogue_lookup_utf8(char *buffer, unsigned size, const char *message);
void catalogue_lookup_native(char *buffer, unsigned size, const char *message);
// As catalogue_lookup_utf8, with whichever catalogue is current.
void catalogue_lite_lookup_utf8(char *buffer, unsigned size, const char *message);
// The translation and a line feed on the error or output stream; never
// raises, a failure loses the text.
void catalogue_write_error(const char *message);
void catalogue_write_output(const char *message);
void catalogue_format_error_utf8(const char *fmt, ...);
void catalogue_format_error_native(const char *fmt, ...);
}

#endif
