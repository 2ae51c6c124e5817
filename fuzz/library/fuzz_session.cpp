// Arbitrary bytes as a state file. A file that is read must read back the same once written
// again; a refused one must leave the state it was read into as it was, and say why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Session read;
  read.display = "untouched";
  std::string why;
  const SessionParse result = ParseSession(text, read, why);
  if (result != SessionParse::kOk) {
    if (read.display != "untouched" || !read.tape.empty()) std::abort();
    if (result == SessionParse::kBad && why.empty()) std::abort();
    return 0;
  }
  // Compared as written: a number that is not one (nan) never equals itself.
  const std::string written = FormatSession(read);
  Session again;
  if (ParseSession(written, again, why) != SessionParse::kOk || FormatSession(again) != written)
    std::abort();
  return 0;
}
