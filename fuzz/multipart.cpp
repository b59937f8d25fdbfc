// A drawing or picture upload as the server reads it: the first line is the Content-Type header,
// the rest the body. Every part found lies inside the body, as parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  quillora::http::Request req;
  req.method = "POST";
  req.headers.emplace("Content-Type", std::string(input.substr(0, eol)));
  req.body = eol == std::string_view::npos ? std::string() : std::string(input.substr(eol + 1));
  for (const auto& [name, part] : req.parts()) {
    if (name.empty() || req.body.find(part.content) == std::string::npos) std::abort();
  }
  if (const auto* file = req.part("file")) (void)file->content.size();
  (void)req.part("status"), (void)req.part("gamesession_id");
  return 0;
}
