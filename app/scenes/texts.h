// The fixed texts of the information screens and the first-run terms. The web-site and support
// addresses are deploy-time settings, so the texts are built around them.
#pragma once

#include <string>

namespace texts {

// The terms and end-user licence agreement, shown on first run and on the terms page.
std::string terms(const std::string& website, const std::string& supportEmail);
// What the game and its server keep about a player, and why.
std::string privacy(const std::string& website, const std::string& supportEmail);
// The support address, for the contact page.
std::string contact(const std::string& supportEmail);

// The same texts with this build's settings.
std::string terms();
std::string privacy();
std::string contact();

}  // namespace texts
