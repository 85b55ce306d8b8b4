// Structure files as the archive distributes them: gzip-compressed (RFC 1952,
// through zlib), told by their first two bytes rather than their name.
#pragma once

#include <cstddef>
#include <string>

namespace strandor::fit {

// The file starts as a gzip stream does (bytes 1f 8b).
bool is_gzip(const std::string& contents);

// The contents of a gzip stream (every member of it, one after another),
// at most `largest` bytes. Throws InputError: a stream that is damaged or
// cut short, or contents larger than `largest`; `what` names the file.
std::string gunzip(const std::string& compressed, std::size_t largest, const std::string& what);

}  // namespace strandor::fit
