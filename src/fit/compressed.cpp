/*
 * Recognises gzip data by its first two bytes and inflates it in memory through zlib, member after
 * member, up to a size the caller sets.
 */
#include "fit/compressed.hpp"

#include <zlib.h>

#include <climits>

#include "fit/structure.hpp"

namespace strandor::fit {

bool is_gzip(const std::string& contents) {
  // Where char is signed, 0x8b would read as negative and never match without the cast.
  return contents.size() >= 2 && static_cast<unsigned char>(contents[0]) == 0x1f &&
         static_cast<unsigned char>(contents[1]) == 0x8b;
}

std::string gunzip(const std::string& compressed, std::size_t largest, const std::string& what) {
  z_stream z{};
  // 16 + 15: a gzip header and trailer, the largest window.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw InputError("cannot decompress the " + what + ": out of memory");
  // Declared only once inflateInit2 has succeeded, so the stream is freed on return and on every
  // throw below.
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  std::string out;
  char buffer[1 << 16];
  std::size_t used = 0;  // bytes of `compressed` given to zlib
  auto damaged = [&](const char* why) {
    return InputError("cannot decompress the " + what + ": " + (z.msg ? z.msg : why));
  };
  for (;;) {
    if (z.avail_in == 0 && used < compressed.size()) {
      // avail_in is a uInt, so larger input goes in by pieces.
      const std::size_t n = std::min<std::size_t>(compressed.size() - used, UINT_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + used));
      z.avail_in = static_cast<uInt>(n);
      used += n;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    // Checked after each chunk, so out passes the limit by at most 64 KiB before this throws.
    if (out.size() > largest)
      throw InputError("the " + what + " is larger than " + std::to_string(largest >> 20) + " MiB decompressed");
    if (status == Z_STREAM_END) {
      // Another member may follow (files joined with cat); trailing zeros
      // are padding.
      const std::size_t rest = z.avail_in + (compressed.size() - used);
      // With 100 bytes all given and 30 unread, next points at offset 70.
      const char* next = compressed.data() + (compressed.size() - rest);
      if (rest == 0 || next[0] != '\x1f') return out;
      if (inflateReset(&z) != Z_OK) throw damaged("a member that cannot be read");
      continue;
    }
    // Z_BUF_ERROR means no progress was possible; with input left to give, the loop just refills.
    if (status == Z_BUF_ERROR && z.avail_in == 0 && used == compressed.size()) throw damaged("the stream is cut short");
    if (status != Z_OK && status != Z_BUF_ERROR) throw damaged("the stream is damaged");
  }
}

}  // namespace strandor::fit
