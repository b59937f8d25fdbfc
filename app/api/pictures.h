// Pictures to and from the game server: the three uploads, the downloads into the temporary
// folder under fixed names, and the thumbnail and social address rules.
#pragma once

#include <optional>
#include <string>

#include "platform/net.h"

namespace api {

using platform::Listener;
using platform::RequestId;

// File names. Those built from an id escape every character but letters, digits, "-" and "_", so
// an id from the server or from Facebook always gives one plain name inside the folder.
inline constexpr const char* kGroupFile = "group.jpg";  // the drawing, in the documents folder
inline constexpr const char* kMyFbPicFile = "myfbpic.jpg";
inline constexpr const char* kTheirPhotoFile = "theirphoto.jpg";
inline constexpr const char* kHelloCopyFile = "helloCopy.png";
inline constexpr const char* kDrawingFile = "drawing.jpg";
// The guesser's own picture, which the drawing was made over, for watching it drawn.
inline constexpr const char* kOwnPictureFile = "mypicture.jpg";
std::string opponentPictureName(const std::string& opponentId);
std::string friendPictureName(const std::string& fbid);
std::string galleryThumbName(int n);  // n counts from 1 with every gallery list
std::string mainGalleryName(const std::string& contentItemId);

// Address rules, each on a full address.
// A picture's thumbnail: "/thumbs" before the last element; the placeholder (`baseurl` +
// quillora::wire::kPlaceholderLink) stays as it is.
std::string thumbnailAddress(const std::string& address);
// A drawing's thumbnail and its social version: "/drawing.jpg" becomes "/thumbs/drawing.jpg" or
// "/social/drawing.jpg".
std::string drawingThumbnailAddress(const std::string& address);
std::string socialDrawingAddress(const std::string& address);

// Uploads to `usercontents`: the file part first, then the fields, sent with `Authorization`,
// `blobid` and `fbtoken` from `authheads` and the multipart content type. The reply's link is
// read with decodeUploadLink. None when the file cannot be read (nothing is sent). A drawing's
// `strokes` (api/stroke_record.h) go as one more field after the six.
std::optional<RequestId> uploadDrawing(const std::string& playerId, const std::string& opponentId,
                                       const std::string& sessionId, const std::string& questionId,
                                       Listener done,
                                       const std::optional<std::string>& strokes = std::nullopt);
std::optional<RequestId> uploadOwnPicture(const std::string& playerId,
                                          const std::string& temporaryFile, Listener done);
std::optional<RequestId> uploadProfilePicture(const std::string& playerId, Listener done);

// Downloads into the temporary folder, replacing any file of the name. A download succeeds only
// with a 2xx status and a whole JPEG of at most platform::kMaxPictureSide a side and kPictureBytes
// in all; otherwise the listener gets isError with no file name, and no file of its making is
// left.
// A game-server picture: `baseurl` + link (or a full address made from it), with `authheads`.
RequestId downloadServerPicture(const std::string& address, const std::string& fileName,
                                Listener done);
// A social-network picture, with no headers.
RequestId downloadPlainPicture(const std::string& address, const std::string& fileName,
                               Listener done);
// The player's public profile picture from the Graph service at `graphBase`, into myfbpic.jpg.
RequestId downloadProfilePicture(const std::string& graphBase, const std::string& fbid,
                                 Listener done);
// The lists' cached pictures, through the picture queue (api/picture_queue.h): queued only while
// their file is missing; false when it is there. `done` hears once, when the download ends.
bool queueOpponentThumbnail(const std::string& opponentId, const std::string& link, Listener done);
bool queueFriendPicture(const std::string& fbid, const std::string& photourl, Listener done);
// A row showing the picture `fileName` was drawn: its download goes ahead of those not shown.
void pictureShown(const std::string& fileName);
// `done` hears when the list picture `fileName` that is queued or on its way ends; false when
// none is.
bool whenPictureArrives(const std::string& fileName, Listener done);
// The friends' pictures not started yet are forgotten: the list of friends has been left.
void dropQueuedFriendPictures();

}  // namespace api
