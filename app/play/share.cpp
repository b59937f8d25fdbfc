/*
 * Builds a drawing's feed post once, then lays the same post out as parameters for either the
 * dialog or a direct request. The app request stands apart and needs only the app's id.
 */
#include "play/share.h"

#include <nlohmann/json.hpp>

#include "api/pictures.h"
#include "play/clip.h"

namespace play {

FeedPost feedPost(Drawing drawing, const std::string& celebrity,
                  const std::string& drawingAddress) {
  // The caption of one's own drawing has no closing mark; the other's has.
  if (drawing == Drawing::Mine)
    return {kIMadeSomeoneFamous, clipped("I drew them as " + celebrity, kCaptionChars),
            api::socialDrawingAddress(drawingAddress)};
  // Clipping to one character less than the limit, 79, leaves room for the mark, which is added
  // afterwards so that a cut cannot remove it.
  return {kSomeoneMadeMeFamous, clipped("This is me as " + celebrity, kCaptionChars - 1) + "!",
          api::socialDrawingAddress(drawingAddress)};
}

platform::FacebookParams feedDialog(const FeedPost& post, const std::string& appId,
                                    const std::string& website) {
  return {{"app_id", appId},
          {"redirect_uri", website},
          {"link", website},
          {"picture", post.picture},
          {"name", post.name},
          {"caption", post.caption},
          {"description", kShareDescription}};
}

platform::FacebookParams feedRequest(const FeedPost& post, const std::string& website) {
  // The actions are a JSON array holding one object, dumped to text because they travel as one
  // parameter beside the plain strings.
  const nlohmann::json actions =
      nlohmann::json::array({nlohmann::json{{"name", kPostActionLabel}, {"link", website}}});
  return {{"name", post.name},       {"link", website},
          {"caption", post.caption}, {"description", kShareDescription},
          {"picture", post.picture}, {"actions", actions.dump()}};
}

platform::FacebookParams appRequestDialog(const std::string& appId) {
  return {{"app_id", appId}, {"message", kInvitationMessage}};
}

}  // namespace play
