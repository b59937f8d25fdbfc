// The game for the browser at /play/: the files scripts/web-build leaves in its play/ folder,
// from the same origin as the API, so the page needs no cross-origin requests at all.
//
// Only the files of that one folder, and only those of the kinds the page is made of; each with
// its type (application/wasm, so the browser compiles the program as it downloads), the gzip copy
// made at build time when the browser takes gzip, an ETag (a second load costs a 304 per file),
// and a Content-Security-Policy that allows the page's own files and nothing else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "http/router.h"

namespace quillora::server {

inline constexpr const char* kWebPlayPath = "/play/";

// The type a file of this name is served as; none for any other kind of file.
std::optional<std::string> webPlayType(const std::string& name);

// Serves `folder` at /play/ (and sends /play there). Nothing is mounted without a folder.
void mountWebPlay(http::Router& router, const std::filesystem::path& folder);

}  // namespace quillora::server
