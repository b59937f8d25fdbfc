// Passwords kept as Argon2id hashes (libsodium's crypto_pwhash at its interactive limits: 2
// passes over 64 MiB). Each hash holds its 64 MiB while it runs, so only a few run at once and
// the others wait for them: a flood of sign-ins makes sign-ins slow, never the server run out
// of memory.
#pragma once

#include <string>

namespace quillora::standin {

// The hash in libsodium's text form ("$argon2id$v=19$m=65536,t=2,p=1$..."), salt included.
std::string hashPassword(const std::string& password);
bool passwordMatches(const std::string& hash, const std::string& password);

// What a wrong name costs as much as a wrong password: a hash is checked either way, so the
// time of the reply does not tell whether the name exists.
void checkAgainstNothing(const std::string& password);

}  // namespace quillora::standin
