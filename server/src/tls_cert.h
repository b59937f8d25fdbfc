// A self-signed certificate for 127.0.0.1 and localhost, made once and kept in the data dir.
#pragma once

#include <filesystem>

namespace quillora::server {

// Writes cert.pem and key.pem (key readable by the owner only) unless both exist already.
void ensureSelfSignedCertificate(const std::filesystem::path& certFile,
                                 const std::filesystem::path& keyFile);

}  // namespace quillora::server
