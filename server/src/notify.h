// Tells a player of a change in one of their game sessions, through the push service.
#pragma once

#include <optional>

#include "api.h"
#include "outbound.h"

namespace quillora::server {

// kind: "created", "drawn", "turn" or "ended" (the other player removed the game). Nothing when the
// player has no device.
std::optional<PushMessage> notificationFor(Connection& db, int64_t playerId, int64_t fromPlayerId,
                                           int64_t sessionId, const std::string& kind);

// Looks the device up now; sending happens off this thread.
void notifyPlayer(Context& ctx, Connection& db, int64_t playerId, int64_t fromPlayerId,
                  int64_t sessionId, const std::string& kind);

}  // namespace quillora::server
