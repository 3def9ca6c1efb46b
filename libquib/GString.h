// Strings: shared immutable representations and the handles over them.
//
// A representation (GStringRep) owns one NUL-terminated byte block and never
// changes once a creator has returned it; its kind says how the bytes are
// encoded.  The empty string is the null representation.  The handles
// (GBaseString, GUTF8String, GNativeMBString) are small values that share a
// representation and replace it on every change.
#ifndef QUIB_GSTRING_H
#define QUIB_GSTRING_H

#include "GSmartPointer.h"

#include <cstdarg>
#include <cstdint>
#include <cwchar>

namespace QUIB {

template <class K, class V> class GHashMap;

class GBaseString;
class GUTF8String;
class GNativeMBString;

class GStringRep : public GPEnabled {
public:
  class UTF8;
  class Native;
  class Unicode;

  // How a conversion to the locale's encoding treats a character the
  // locale cannot hold.
  enum EscapeMode {
    UNKNOWN_ESCAPED = 0,
    ENTITY_ESCAPED = 1, // written as "&#%lu;"
    NEVER_ESCAPED = 2
  };

  // The encodings the byte-buffer decoder knows.
  enum EncodingKind {
    ENC_UCS4 = 0,      // processor byte order
    ENC_UCS4_1234 = 1, // most significant byte first
    ENC_UCS4_4321 = 2, // least significant byte first
    ENC_UCS4_2143 = 3,
    ENC_UCS4_3412 = 4,
    ENC_UTF16 = 5, // processor byte order
    ENC_UTF16BE = 6,
    ENC_UTF16LE = 7,
    ENC_UTF8 = 8,
    ENC_BYTES = 9, // one byte per character
    ENC_OTHER = 10 // nothing is decoded
  };

  GStringRep();
  ~GStringRep() override;

  // The virtual operations, in their fixed slot order.
  virtual GP<GStringRep> allocSameKind(unsigned int sz) const = 0;
  virtual GP<GStringRep> append(const GP<GStringRep> &s2) const = 0;
  virtual bool isUTF8() const;
  virtual bool isNative() const;
  virtual GP<GStringRep> toNative(EscapeMode escape = UNKNOWN_ESCAPED) const = 0;
  virtual GP<GStringRep> toUTF8(bool nothrow = false) const = 0;
  // The second operand is not read; callers pass the null pointer.
  virtual GP<GStringRep> toKindOfThis(const GP<GStringRep> &rep,
                                      const GP<GStringRep> &unused = GP<GStringRep>()) const = 0;
  virtual int cmp(const GP<GStringRep> &s2, int len = -1) const = 0;
  virtual int toInt() const = 0;
  virtual long toLong(int pos, int &endpos, int base = 10) const = 0;
  virtual unsigned long toULong(int pos, int &endpos, int base = 10) const = 0;
  virtual double toDouble(int pos, int &endpos) const = 0;
  virtual unsigned char *putUCS4(unsigned long w, unsigned char *ptr,
                                 mbstate_t *ps) const = 0;
  virtual unsigned long getUCS4(const char *&source) const = 0;
  virtual void setLeftover(const void *buf, unsigned int bufsize, EncodingKind kind);
  virtual void setLeftover(const void *buf, unsigned int bufsize,
                           const GP<GStringRep> &encoding);
  virtual void setLeftover(const GP<Unicode> &remainder);
  virtual GP<Unicode> getLeftover() const;
  virtual bool isValid() const = 0;
  virtual int copyUTF16(unsigned short *buf, unsigned int buflen) const = 0;

  // Allocation primitive: a new representation of kind T and sz bytes
  // (terminated, otherwise left for the caller to fill); null for 0.
  template <class T> static GP<GStringRep> create(unsigned int sz);

  // Member creators: results have the kind of this object (through
  // allocSameKind); an empty result is the null pointer.
  GP<GStringRep> strdup(const char *s) const;
  GP<GStringRep> substr(const char *s, int start, int length) const;
  GP<GStringRep> substr(const unsigned short *s, int start, int length) const;
  GP<GStringRep> substr(const uint32_t *s, int start, int length) const;
  GP<GStringRep> append(const char *s2) const;
  GP<GStringRep> concat(const char *s1, const char *s2) const;
  GP<GStringRep> concat(const GP<GStringRep> &s1, const GP<GStringRep> &s2) const;
  GP<GStringRep> concat(const GP<GStringRep> &s1, const char *s2) const;
  GP<GStringRep> concat(const char *s1, const GP<GStringRep> &s2) const;
  GP<GStringRep> resizedCopy(int n) const;
  GP<GStringRep> withCharAt(int n, char ch) const;

  // One-character coders.  A UTF-8 byte that cannot be decoded comes back
  // as its complement value 0xFFFFFF00 + (0xFF - b), which encodes back to b.
  static unsigned long UTF8toUCS4(const unsigned char *&s, const void *endptr);
  static int UTF8toUCS4(unsigned long &w, const void *s, const void *endptr);
  static unsigned char *UCS4toUTF8(unsigned long w, unsigned char *ptr);
  static int UCS4toUTF16(unsigned long w, unsigned short &w1, unsigned short &w2);
  static int UTF16toUCS4(unsigned long &w, const unsigned short *s,
                         const void *endptr);
  static unsigned char *UCS4toNative(unsigned long w, unsigned char *ptr,
                                     mbstate_t *ps);

  // Reads the character at byte position from; 0 and size at or past the
  // end, 0xFFFFFFFF and -1 for a negative position.
  int getUCS4(unsigned long &w, int from) const;

  static GP<GStringRep> NativeToUTF8(const char *s);
  static GP<GStringRep> UTF8ToNative(const char *s, EscapeMode escape = UNKNOWN_ESCAPED);

  // Comparison (negative, 0 or positive); len -1 compares whole texts.
  static int cmp(const char *s1, const char *s2, int len = -1);
  static int cmp(const GP<GStringRep> &s1, const GP<GStringRep> &s2, int len = -1);
  static int cmp(const GP<GStringRep> &s1, const char *s2, int len = -1);
  static int cmp(const char *s1, const GP<GStringRep> &s2, int len = -1);
  int cmp(const char *s2, int len = -1) const;

  // Searches: byte indices, or -1.
  int search(char c, int from = 0) const;
  int search(const char *str, int from = 0) const;
  int rsearch(char c, int from = 0) const;
  int rsearch(const char *str, int from = 0) const;
  int contains(const char *accept, int from = 0) const;
  int rcontains(const char *accept, int from = 0) const;

  // Case mapping; the object itself when nothing changes.
  GP<GStringRep> upcase() const;
  GP<GStringRep> downcase() const;
  GP<GStringRep> mapCase(bool (*xiswcase)(const unsigned long),
                         unsigned long (*xtowcase)(const unsigned long)) const;

  static bool isSpaceChar(const unsigned long w);
  static bool isUpperChar(const unsigned long w);
  static bool isLowerChar(const unsigned long w);
  static unsigned long toUpperChar(const unsigned long w);
  static unsigned long toLowerChar(const unsigned long w);

  // Scanners: byte indices.
  int firstNonSpace(int from = 0, int len = -1) const;
  int firstSpace(int from = 0, int len = -1) const;
  int trailingSpaceStart(int from = 0, int len = -1) const;
  int charEnd(int pos) const;
  int skipOverType(bool (*xiswtest)(const unsigned long), int from, int len,
                   bool reverse) const;
  const char *stepOverType(bool (*xiswtest)(const unsigned long),
                           const char *ptr, bool reverse) const;

  // Formatting and XML entities.
  GP<GStringRep> vformat(va_list args) const;
  GP<GStringRep> escapeEntities(bool tosevenbit) const;
  static GHashMap<GUTF8String, GUTF8String> &builtinEntities();

  // The text: size bytes at data, then a NUL.  Written only by creators
  // and by the owner of a fresh writable buffer.
  int size;
  char *data;

private:
  GStringRep(const GStringRep &) = delete;
  GStringRep &operator=(const GStringRep &) = delete;

  // The coders past their ASCII case, which is inline.
  static unsigned long UTF8toUCS4Multi(const unsigned char *&s, const void *endptr);
  static unsigned char *UCS4toUTF8Multi(unsigned long w, unsigned char *ptr);
};

// Text in UTF-8.
class GStringRep::UTF8 : public GStringRep {
public:
  UTF8();
  ~UTF8() override;

  using GStringRep::append;
  using GStringRep::cmp;
  using GStringRep::getUCS4;

  GP<GStringRep> allocSameKind(unsigned int sz) const override;
  GP<GStringRep> append(const GP<GStringRep> &s2) const override;
  bool isUTF8() const override;
  GP<GStringRep> toNative(EscapeMode escape = UNKNOWN_ESCAPED) const override;
  GP<GStringRep> toUTF8(bool nothrow = false) const override;
  GP<GStringRep> toKindOfThis(const GP<GStringRep> &rep,
                              const GP<GStringRep> &unused = GP<GStringRep>()) const override;
  int cmp(const GP<GStringRep> &s2, int len = -1) const override;
  int toInt() const override;
  long toLong(int pos, int &endpos, int base = 10) const override;
  unsigned long toULong(int pos, int &endpos, int base = 10) const override;
  double toDouble(int pos, int &endpos) const override;
  unsigned char *putUCS4(unsigned long w, unsigned char *ptr,
                         mbstate_t *ps) const override;
  unsigned long getUCS4(const char *&source) const override;
  bool isValid() const override;
  int copyUTF16(unsigned short *buf, unsigned int buflen) const override;

  // Each creator works through a temporary object of this kind.
  static GP<GStringRep> create(unsigned int sz = 0);
  static GP<GStringRep> create(const char *s);
  static GP<GStringRep> create(const GP<GStringRep> &s1, const GP<GStringRep> &s2);
  static GP<GStringRep> create(const GP<GStringRep> &s1, const char *s2);
  static GP<GStringRep> create(const char *s1, const GP<GStringRep> &s2);
  static GP<GStringRep> create(const char *s1, const char *s2);
  static GP<GStringRep> create(const char *s, int start, int length);
  static GP<GStringRep> create(const unsigned short *s, int start, int length);
  static GP<GStringRep> create(const uint32_t *s, int start, int length);
  static GP<GStringRep> create(const char *fmt, va_list args);
  static GP<GStringRep> create_format(const char *fmt, ...);
};

// Text in the multibyte encoding of the current locale (LC_CTYPE).
class GStringRep::Native : public GStringRep {
public:
  Native();
  ~Native() override;

  using GStringRep::append;
  using GStringRep::cmp;
  using GStringRep::getUCS4;

  GP<GStringRep> allocSameKind(unsigned int sz) const override;
  GP<GStringRep> append(const GP<GStringRep> &s2) const override;
  bool isNative() const override;
  GP<GStringRep> toNative(EscapeMode escape = UNKNOWN_ESCAPED) const override;
  GP<GStringRep> toUTF8(bool nothrow = false) const override;
  GP<GStringRep> toKindOfThis(const GP<GStringRep> &rep,
                              const GP<GStringRep> &unused = GP<GStringRep>()) const override;
  int cmp(const GP<GStringRep> &s2, int len = -1) const override;
  int toInt() const override;
  long toLong(int pos, int &endpos, int base = 10) const override;
  unsigned long toULong(int pos, int &endpos, int base = 10) const override;
  double toDouble(int pos, int &endpos) const override;
  unsigned char *putUCS4(unsigned long w, unsigned char *ptr,
                         mbstate_t *ps) const override;
  unsigned long getUCS4(const char *&source) const override;
  bool isValid() const override;
  int copyUTF16(unsigned short *buf, unsigned int buflen) const override;

  static GP<GStringRep> create(unsigned int sz = 0);
  static GP<GStringRep> create(const char *s);
  static GP<GStringRep> create(const GP<GStringRep> &s1, const GP<GStringRep> &s2);
  static GP<GStringRep> create(const GP<GStringRep> &s1, const char *s2);
  static GP<GStringRep> create(const char *s1, const GP<GStringRep> &s2);
  static GP<GStringRep> create(const char *s1, const char *s2);
  static GP<GStringRep> create(const char *s, int start, int length);
  static GP<GStringRep> create(const unsigned short *s, int start, int length);
  static GP<GStringRep> create(const uint32_t *s, int start, int length);
  static GP<GStringRep> create(const char *fmt, va_list args);
  static GP<GStringRep> create_format(const char *fmt, ...);
};

// Decoded UTF-8 text that also carries the decoder's state: the encoding
// the next chunk is read in and the undecoded bytes at the end of the last
// one.  Anything derived from it is a plain UTF8 representation.
class GStringRep::Unicode : public GStringRep::UTF8 {
public:
  Unicode();
  ~Unicode() override;

  static GP<GStringRep> create(unsigned int sz);
  static GP<GStringRep> create(const void *buf, unsigned int bufsize, EncodingKind kind);
  static GP<GStringRep> create(const void *buf, unsigned int bufsize,
                               const GP<GStringRep> &encoding);
  static GP<GStringRep> create(const void *buf, unsigned int bufsize,
                               const GP<Unicode> &remainder);
  static GP<GStringRep> create(const void *buf, unsigned int bufsize, EncodingKind kind,
                               const GP<GStringRep> &encoding);

  void setLeftover(const void *buf, unsigned int bufsize, EncodingKind kind) override;
  void setLeftover(const void *buf, unsigned int bufsize,
                   const GP<GStringRep> &encoding) override;
  void setLeftover(const GP<Unicode> &remainder) override;
  GP<Unicode> getLeftover() const override;

  // Decoding steps: the character at s (advancing s past it), or 0 with s
  // unchanged when no whole character starts there.
  static unsigned long decodeUTF16(const unsigned char *&s, const unsigned char *eptr);
  static unsigned long decodeUTF16BE(const unsigned char *&s, const unsigned char *eptr);
  static unsigned long decodeUTF16LE(const unsigned char *&s, const unsigned char *eptr);
  static unsigned long decodeUCS4_1234(const unsigned char *&s, const unsigned char *eptr);
  static unsigned long decodeUCS4_4321(const unsigned char *&s, const unsigned char *eptr);
  static unsigned long decodeUCS4_2143(const unsigned char *&s, const unsigned char *eptr);
  static unsigned long decodeUCS4_3412(const unsigned char *&s, const unsigned char *eptr);
  // Skips a byte-order mark, setting kind from it and reducing bufsize.
  static const unsigned char *skipByteOrderMark(const unsigned char *buf,
                                                unsigned int &bufsize,
                                                EncodingKind &kind);

  GP<GStringRep> encoding;    // the encoding's name, when given one
  EncodingKind encoding_kind; // what the next chunk is decoded with
  unsigned char *leftover;    // undecoded bytes, owned through gleftover
  GBuffer<unsigned char> gleftover;
};

// Common base of the string handles.  Not polymorphic.
class GBaseString {
public:
  GBaseString();
  GBaseString(const GBaseString &s);
  GBaseString &operator=(const GBaseString &s);
  ~GBaseString();

  // The characters; the shared empty string for an empty handle, never null.
  operator const char *() const { return chars; }
  char operator[](int n) const;
  int check_subscript(int n) const;
  [[noreturn]] static void throw_illegal_subscript();
  // Makes the handle empty (not a test).
  void empty();

  // Bytes chosen as by the C-string substring rules, unconverted.
  GUTF8String substr(int from, int len = -1) const;

  // Conversions between the kinds.  toUTF8String and toNativeString fall
  // back to the handle's own bytes when the conversion comes back empty.
  GNativeMBString UTF8ToNative(bool currentlocale = false,
                               GStringRep::EscapeMode escape = GStringRep::UNKNOWN_ESCAPED) const;
  GUTF8String NativeToUTF8() const;
  GNativeMBString toNativeString(GStringRep::EscapeMode escape = GStringRep::UNKNOWN_ESCAPED) const;
  GUTF8String toUTF8String() const;

  // Comparison: negative, 0 or positive.
  int cmp(const GBaseString &s2, int len = -1) const;
  int cmp(const char *s2, int len = -1) const;
  int cmp(char c) const;
  static int cmp(const char *s1, const char *s2, int len = -1);

  bool operator==(const char *s2) const;
  bool operator==(const GBaseString &s2) const;
  bool operator!=(const char *s2) const;
  bool operator!=(const GBaseString &s2) const;
  bool operator<(const char *s2) const;
  bool operator<(const GBaseString &s2) const;
  bool operator<(char c) const;
  bool operator<=(const char *s2) const;
  bool operator<=(const GBaseString &s2) const;
  bool operator<=(char c) const;
  bool operator>(const char *s2) const;
  bool operator>(const GBaseString &s2) const;
  bool operator>(char c) const;
  bool operator>=(const char *s2) const;
  bool operator>=(const GBaseString &s2) const;
  bool operator>=(char c) const;

  // Searches: byte indices, or -1 (always -1 for an empty handle).
  int search(char c, int from = 0) const;
  int search(const char *str, int from = 0) const;
  int rsearch(char c, int from = 0) const;
  int rsearch(const char *str, int from = 0) const;
  int contains(const char *accept, int from = 0) const;
  int rcontains(const char *accept, int from = 0) const;

  int firstNonSpace(int from = 0, int len = -1) const;
  int firstSpace(int from = 0, int len = -1) const;
  int trailingSpaceStart(int from = 0, int len = -1) const;
  int charEnd(int from) const;

  int toInt() const;
  long toLong(int pos, int &endpos, int base = 10) const;
  unsigned long toULong(int pos, int &endpos, int base = 10) const;
  double toDouble(int pos, int &endpos) const;
  bool is_int() const;
  bool is_float() const;

  int length() const;
  bool isValid() const;
  int copyUTF16(unsigned short *buf, int buflen) const;
  GP<GStringRep::Unicode> getLeftover() const;

  void refresh_cache();

protected:
  void set_rep(const GP<GStringRep> &r);

  GP<GStringRep> rep;
  const char *chars;

  // The one shared empty string.
  static const char nullstr[1];

  friend class GUTF8String;
  friend class GNativeMBString;
  friend unsigned int hash(const GBaseString &str);
};

bool operator==(const char *s1, const GBaseString &s2);
bool operator!=(const char *s1, const GBaseString &s2);
bool operator<(const char *s1, const GBaseString &s2);
bool operator<(char c, const GBaseString &s2);
bool operator<=(const char *s1, const GBaseString &s2);
bool operator<=(char c, const GBaseString &s2);
bool operator>(const char *s1, const GBaseString &s2);
bool operator>(char c, const GBaseString &s2);
bool operator>=(const char *s1, const GBaseString &s2);
bool operator>=(char c, const GBaseString &s2);

// A handle whose representation is always of a UTF-8 kind.  Bytes from C
// strings, characters and substrings are stored without validation.
class GUTF8String : public GBaseString {
public:
  GUTF8String();
  GUTF8String(const char dat);
  GUTF8String(const char *str);
  GUTF8String(const unsigned char *str);
  GUTF8String(const unsigned short *dat);
  GUTF8String(const uint32_t *dat);
  GUTF8String(const char *dat, unsigned int len);
  GUTF8String(const unsigned short *dat, unsigned int len);
  GUTF8String(const uint32_t *dat, unsigned int len);
  GUTF8String(const int number);
  GUTF8String(const double number);
  GUTF8String(const GBaseString &gs, int from, int len);
  GUTF8String(const GP<GStringRep> &str);
  // A UTF-8 representation is taken over without counting it again.
  GUTF8String(GP<GStringRep> &&str);
  GUTF8String(const GBaseString &str);
  GUTF8String(const GUTF8String &str);
  GUTF8String(const GNativeMBString &str);
  GUTF8String(const GUTF8String &fmt, va_list &args);
  ~GUTF8String();

  GUTF8String &operator=(const char ch);
  GUTF8String &operator=(const char *str);
  GUTF8String &operator=(const GBaseString &str);
  GUTF8String &operator=(const GUTF8String &str);
  GUTF8String &operator=(const GNativeMBString &str);
  GUTF8String &operator=(const GP<GStringRep> &str);

  void setCharAt(int n, char ch);
  // A fresh unshared representation of n bytes for the caller to fill;
  // null when the handle ends up empty.
  char *writableBuffer(int n);

  // The bytes of buf read as native text and converted (empty on failure).
  static GUTF8String create(const char *buf, unsigned int bufsize);
  static GUTF8String create(const unsigned short *buf, unsigned int bufsize);
  static GUTF8String create(const uint32_t *buf, unsigned int bufsize);
  // Decoding creators.
  static GUTF8String create(const void *buf, unsigned int bufsize,
                            GStringRep::EncodingKind kind);
  static GUTF8String create(const void *buf, unsigned int bufsize,
                            const GP<GStringRep::Unicode> &remainder);
  static GUTF8String create(const void *buf, unsigned int bufsize,
                            const GUTF8String &encoding);
  static GUTF8String create(const void *buf, unsigned int bufsize,
                            GStringRep::EncodingKind kind, const GUTF8String &encoding);

  GUTF8String &format(const char *fmt, ...);
  GUTF8String &vformat(const GUTF8String &fmt, va_list args);
  GUTF8String escapeEntities(bool tosevenbit) const;
  GUTF8String expandEntities(GHashMap<GUTF8String, GUTF8String> map) const;
  GUTF8String expandEntities() const;

  GUTF8String &operator+=(char ch);
  GUTF8String &operator+=(const char *str);
  GUTF8String &operator+=(const GBaseString &str);
  GUTF8String operator+(const GUTF8String &s2) const;
  GUTF8String operator+(const GNativeMBString &s2) const;
  GUTF8String operator+(const GBaseString &s2) const;
  GUTF8String operator+(const char *s2) const;
  friend GUTF8String operator+(const char *s1, const GUTF8String &s2);

  GUTF8String upcase() const;
  GUTF8String downcase() const;

  long toLong(int pos, int &endpos, int base = 10) const;
  unsigned long toULong(int pos, int &endpos, int base = 10) const;
  double toDouble(int pos, int &endpos) const;

  void refresh_cache();

protected:
  void set_rep(const GP<GStringRep> &r);
};

// A handle whose representation is always native.
class GNativeMBString : public GBaseString {
public:
  GNativeMBString();
  GNativeMBString(const char dat);
  GNativeMBString(const char *str);
  GNativeMBString(const unsigned char *str);
  GNativeMBString(const unsigned short *dat);
  GNativeMBString(const uint32_t *dat);
  GNativeMBString(const char *dat, unsigned int len);
  GNativeMBString(const unsigned short *dat, unsigned int len);
  GNativeMBString(const uint32_t *dat, unsigned int len);
  GNativeMBString(const int number);
  GNativeMBString(const double number);
  GNativeMBString(const GBaseString &gs, int from, int len);
  GNativeMBString(const GP<GStringRep> &str);
  GNativeMBString(const GBaseString &str);
  GNativeMBString(const GUTF8String &str);
  GNativeMBString(const GNativeMBString &str);
  GNativeMBString(const GNativeMBString &fmt, va_list &args);
  ~GNativeMBString();

  GNativeMBString &operator=(const char ch);
  GNativeMBString &operator=(const char *str);
  GNativeMBString &operator=(const GBaseString &str);
  GNativeMBString &operator=(const GUTF8String &str);
  GNativeMBString &operator=(const GNativeMBString &str);
  GNativeMBString &operator=(const GP<GStringRep> &str);

  void setCharAt(int n, char ch);
  char *writableBuffer(int n);

  GNativeMBString substr(int from, int len = -1) const;

  static GNativeMBString create(const char *buf, unsigned int bufsize);
  static GNativeMBString create(const unsigned short *buf, unsigned int bufsize);
  static GNativeMBString create(const uint32_t *buf, unsigned int bufsize);

  GNativeMBString &format(const char *fmt, ...);
  GNativeMBString &vformat(const GNativeMBString &fmt, va_list args);
  GNativeMBString escapeEntities(bool tosevenbit) const;

  GNativeMBString &operator+=(char ch);
  GNativeMBString &operator+=(const char *str);
  GNativeMBString &operator+=(const GBaseString &str);
  GNativeMBString operator+(const GNativeMBString &s2) const;
  GNativeMBString operator+(const GBaseString &s2) const;
  // Spelled out so that native + UTF-8 is not ambiguous.
  GNativeMBString operator+(const GUTF8String &s2) const;
  GNativeMBString operator+(const char *s2) const;
  friend GNativeMBString operator+(const char *s1, const GNativeMBString &s2);

  GNativeMBString upcase() const;
  GNativeMBString downcase() const;

  long toLong(int pos, int &endpos, int base = 10) const;
  unsigned long toULong(int pos, int &endpos, int base = 10) const;
  double toDouble(int pos, int &endpos) const;

  void refresh_cache();

protected:
  void set_rep(const GP<GStringRep> &r);
};

// The string hash of every hash set and map keyed by a string.
unsigned int hash(const GBaseString &str);

// Scope object around number parsing and formatting.  It records the
// category only and never changes the process's locale.
class LocaleSwitch {
public:
  LocaleSwitch(int category, const char *locale);
  ~LocaleSwitch();
  LocaleSwitch(const LocaleSwitch &) = delete;
  LocaleSwitch &operator=(const LocaleSwitch &) = delete;

private:
  GUTF8String locale;
  [[maybe_unused]] int category;
};

// The formatting constructors; defined here so that only their users need
// the formatting code.
inline GUTF8String::GUTF8String(const GUTF8String &fmt, va_list &args) {
  if (fmt.rep)
    set_rep(fmt.rep->vformat(args));
}

inline GNativeMBString::GNativeMBString(const GNativeMBString &fmt, va_list &args) {
  if (fmt.rep)
    set_rep(fmt.rep->vformat(args));
}

inline unsigned long GStringRep::UTF8toUCS4(const unsigned char *&s, const void *endptr) {
  if (s < static_cast<const unsigned char *>(endptr) && *s && *s < 0x80)
    return *s++;
  return UTF8toUCS4Multi(s, endptr);
}

inline unsigned char *GStringRep::UCS4toUTF8(unsigned long w, unsigned char *ptr) {
  if (w < 0x80) {
    *ptr = (unsigned char)w;
    return ptr + 1;
  }
  return UCS4toUTF8Multi(w, ptr);
}

template <class T> GP<GStringRep> GStringRep::create(unsigned int sz) {
  GP<GStringRep> result;
  if (sz) {
    T *r = new T;
    result = r; // frees the object if the block cannot be had
    r->data = static_cast<char *>(::operator new(sz + 1));
    r->size = (int)sz;
    r->data[sz] = 0;
  }
  return result;
}

} // namespace QUIB

#endif
