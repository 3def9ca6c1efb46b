// The byte-buffer decoder, fed whole and in chunks.
//
// Input: one byte for the encoding kind, one that seeds the chunk sizes,
// then the bytes to decode (in single bytes without their 0 bytes, which the
// decoding stream drops before the decoder sees them).  What must hold:
//  - decoding never raises;
//  - every byte is accounted for: at each step the bytes consumed plus the
//    leftover are the bytes offered (leftover first, then the chunk), and
//    the leftover is exactly the tail that was not consumed; a step that
//    accounts for fewer, or whose leftover can never decode, has stalled,
//    and nothing after it is decoded;
//  - where the chunks fall does not matter: the chunked texts, joined, are
//    the whole decode's text, with the same stall offset and leftover.
#include "GException.h"
#include "GString.h"
#include "UnicodeDecode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

using namespace QUIB;

namespace {

struct Result {
  std::string text;
  std::string leftover;
  size_t consumed = 0;
  bool stalled = false;
};

std::string text_of(const GP<GStringRep> &rep) {
  return rep ? std::string(rep->data, size_t(rep->size)) : std::string();
}

std::string leftover_of(const GP<GStringRep> &rep) {
  GP<GStringRep::Unicode> u = rep ? rep->getLeftover() : GP<GStringRep::Unicode>();
  if (!u || !u->leftover)
    return std::string();
  return std::string(reinterpret_cast<const char *>(u->leftover), size_t(u->gleftover));
}

void check_at(bool ok, int line) {
  if (!ok && getenv("FUZZ_DEBUG"))
    fprintf(stderr, "check failed at line %d\n", line);
  if (!ok)
    abort();
}
#define check(x) check_at((x), __LINE__)

// One step: offered = previous leftover + chunk.
void account(Result &r, const std::string &offered, const GP<GStringRep> &rep,
             size_t consumed) {
  r.text += text_of(rep);
  std::string left = leftover_of(rep);
  check(consumed <= offered.size());
  check(consumed + left.size() <= offered.size());
  GP<GStringRep::Unicode> state = rep ? rep->getLeftover() : GP<GStringRep::Unicode>();
  const int kind = state ? int(state->encoding_kind) : int(GStringRep::ENC_UTF8);
  const auto *l = reinterpret_cast<const unsigned char *>(left.data());
  if (consumed + left.size() < offered.size() ||
      unicode_decode::never_decodes(kind, l, l + left.size())) {
    r.stalled = true;
    r.consumed += consumed;
    r.leftover.clear();
    return;
  }
  check(left == offered.substr(consumed));
  r.consumed += consumed;
  r.leftover = left;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const auto kind = GStringRep::EncodingKind(data[0] % 11);
  uint32_t seed = data[1] * 2654435761u + 1;
  std::string input(reinterpret_cast<const char *>(data + 2), size - 2);
  // In single bytes a 0 byte ends the decoder's text; the decoding stream
  // drops those bytes itself and hands over only the runs between them.
  if (kind == GStringRep::ENC_BYTES)
    input.erase(std::remove(input.begin(), input.end(), '\0'), input.end());
  const char *bytes = input.data();
  const size_t n = input.size();

  try {
    Result whole;
    {
      size_t consumed = 0;
      GP<GStringRep> rep = unicode_decode::decode_counted(bytes, n, kind, consumed);
      account(whole, std::string(bytes, n), rep, consumed);
    }

    // The first chunk holds at least four bytes, as the decoding stream's
    // detection does: continuing never looks for a byte-order mark.
    Result chunked;
    size_t pos = 0;
    GP<GStringRep> prev;
    while (!chunked.stalled && (pos < n || pos == 0)) {
      seed = seed * 1103515245u + 12345u;
      size_t len = 1 + (seed >> 16) % 64;
      if (pos == 0 && len < 4)
        len = 4;
      len = std::min(len, n - pos);
      size_t consumed = 0;
      GP<GStringRep> rep;
      std::string offered;
      if (pos == 0) {
        offered.assign(bytes, len);
        rep = unicode_decode::decode_counted(bytes, len, kind, consumed);
      } else {
        offered = chunked.leftover + std::string(bytes + pos, len);
        rep = unicode_decode::decode_counted(bytes + pos, len, prev->getLeftover(), consumed);
      }
      account(chunked, offered, rep, consumed);
      prev = rep;
      pos += len;
      if (n == 0)
        break;
    }

    check(chunked.stalled == whole.stalled);
    check(chunked.consumed == whole.consumed);
    check(chunked.text == whole.text);
    check(chunked.leftover == whole.leftover);
  } catch (const GException &) {
    abort();
  }
  return 0;
}
