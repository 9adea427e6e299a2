// Fuzz target for the key decoder: arbitrary bytes from the terminal, fed
// one at a time, with the escape delay running out after every byte that
// leaves a sequence open (bit 0 of the first byte set) or only at the end.
//
// What aborts, so that the fuzzer keeps the input:
//   - a code outside 0 to 255, a 0 not followed by a scan code, a key cut
//     in two (a 0 at the end of what one call gives);
//   - one byte giving more codes than a key and the ESC before it can;
//   - a printable ASCII byte at rest giving anything but itself;
//   - a sequence still open after the delay ran out;
//   - after the input and the delay, keys typed next decoding to anything
//     but their codes: no input may leave the decoder out of step;
//   - decode_key_bytes giving other codes than feeding the bytes by hand.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal_keys.h"

namespace {

// ESC ESC in a string: the ESC key, then Alt with a key; no byte gives more.
constexpr size_t MOST_CODES_PER_BYTE = 4;

[[noreturn]] void finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "key fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

// The codes one call gave, from `from` on: whole keys, each a character
// code or a 0 and a scan code, all within a byte.
void check_codes(const std::vector<int>& codes, size_t from) {
  for (size_t i = from; i < codes.size(); ++i) {
    if (codes[i] < 0 || codes[i] > 255) finding("code out of range:", std::to_string(codes[i]));
    if (codes[i] != 0) continue;
    if (++i == codes.size()) finding("a 0 with no scan code after it in the same call");
    if (codes[i] <= 0 || codes[i] > 255)
      finding("scan code out of range:", std::to_string(codes[i]));
  }
}

// Keys typed after whatever came before, once the delay has run out, with
// the codes they must give.
const std::string AFTERWARDS = "a\x1b[A\x1bOP\x1b[1;5C\r\x1b\x1b";
const std::vector<int> AFTERWARDS_CODES = {'a', 0, 0x48, 0, 0x3B, 0, 0x74, 13, 27, 27};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool slow = data[0] & 1;
  KeyDecoder decoder;
  std::vector<int> codes;
  for (size_t i = 1; i < size; ++i) {
    bool at_rest = !decoder.pending();
    size_t before = codes.size();
    decoder.feed(data[i], &codes);
    check_codes(codes, before);
    if (codes.size() - before > MOST_CODES_PER_BYTE) finding("one byte gave too many codes");
    if (at_rest && data[i] >= 0x20 && data[i] < 0x7F &&
        (codes.size() != before + 1 || codes.back() != data[i]))
      finding("a printable byte at rest did not give itself:", std::to_string(data[i]));
    if (slow && decoder.pending()) {
      before = codes.size();
      decoder.timeout(&codes);
      check_codes(codes, before);
      if (decoder.pending()) finding("a sequence open after the delay ran out");
    }
  }
  size_t before = codes.size();
  decoder.timeout(&codes);
  check_codes(codes, before);
  if (decoder.pending()) finding("a sequence open after the delay ran out");

  if (!slow) {
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (decode_key_bytes(bytes) != codes) finding("decode_key_bytes disagrees with feed");
  }

  std::vector<int> next;
  for (char c : AFTERWARDS) decoder.feed(static_cast<uint8_t>(c), &next);
  decoder.timeout(&next);
  if (next != AFTERWARDS_CODES) finding("keys typed after the input decode wrongly");
  return 0;
}
