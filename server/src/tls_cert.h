// A self-signed certificate for the names and addresses the server is reached by (always
// 127.0.0.1 and localhost), made once and kept in the data dir; made again when asked for a
// name it does not cover.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillora::server {

// Writes cert.pem and key.pem (key readable by the owner only) unless both exist already and the
// certificate covers every one of `names` (host names or IP addresses).
void ensureSelfSignedCertificate(const std::filesystem::path& certFile,
                                 const std::filesystem::path& keyFile,
                                 const std::vector<std::string>& names = {});

// The certificate's SHA-256 fingerprint as colon-separated hex pairs, as browsers show it.
std::string certificateFingerprint(const std::filesystem::path& certFile);

// This machine's name and its addresses other than loopback ones: what a server listening on
// every interface is reached by.
std::vector<std::string> machineNames();

}  // namespace quillora::server
