// Instances on one PostgreSQL database: each records itself, with the settings that must be
// alike on all of them for any instance to serve any player (where sign-in tokens are checked,
// where notifications go, the app's ids and secrets), and says every 20 seconds that it is still
// there. An instance whose settings differ from one seen in the last minute refuses to start,
// naming the setting: half the instances asking another Graph would refuse the others' players.
#pragma once

#include <string>

#include "db.h"
#include "settings.h"

namespace quillora::server {

// Throws naming the first setting that differs; otherwise records this instance.
void joinInstances(Connection& db, const std::string& name, const Settings& settings);
void stillHere(Connection& db, const std::string& name);
void leaveInstances(Connection& db, const std::string& name);

}  // namespace quillora::server
