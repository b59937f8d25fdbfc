/*
 * Sends pictures as multipart forms and fetches others into the temporary folder, where the file's
 * presence serves as the cache. The three uploads differ in file, sent name, ids and status, and
 * meet in upload. Downloads meet in download, whose judged wrapper keeps or removes the file
 * before the caller hears. List pictures first wait in globals.pictureQueue under their cache file
 * name, and the request is made only when their turn comes. Uploads and server downloads read
 * globals.authheads, so it must be set by then.
 */
#include "api/pictures.h"

#include <cctype>

#include "api/protocol.h"
#include "globals.h"
#include "platform/picture_file.h"
#include "quillora/wire.h"
#include "services.h"
#include "storage/storage.h"

namespace api {

namespace {

// The lists whose pictures go through the queue.
constexpr const char* kOpponentPictures = "opponents";
constexpr const char* kFriendPictures = "friends";

// The "%" sign is escaped as well, so two ids cannot end in the same name: "a.b" gives "a%2Eb",
// while an id that already reads "a%2Eb" gives "a%252Eb".
std::string safeId(const std::string& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 held in a signed char is negative, which isalnum
  // does not accept and which would index outside kHex.
  for (unsigned char c : id) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Only the last occurrence changes, and an address without `from` comes back as it was.
std::string replaceLast(const std::string& address, const std::string& from,
                        const std::string& to) {
  auto at = address.rfind(from);
  if (at == std::string::npos) return address;
  return address.substr(0, at) + to + address.substr(at + from.size());
}

// A file that cannot be found or added ends the call before any request, and `done` is then never
// called: the empty result is the only sign. The question goes out twice, as question_id and as
// value, and `status` says which kind of picture this is.
std::optional<RequestId> upload(const std::string& file, platform::Folder folder,
                                const std::string& sentName, const std::string& playerId,
                                const std::string& ofPlayer, const std::string& session,
                                const std::string& question, long long status, Listener done,
                                const std::optional<std::string>& strokes = std::nullopt) {
  auto path = services.files->path(file, folder);
  platform::MultipartForm form;
  if (!path || !form.addFile("file", path->string(), "image/jpeg", sentName)) return std::nullopt;
  form.addField("byplayer_id", playerId);
  form.addField("ofplayer_id", ofPlayer);
  form.addField("gamesession_id", session);
  form.addField("question_id", question);
  form.addField("value", question);
  form.addField("status", status);
  // After the six fields a server of any age reads, so that one that knows no record ignores it.
  if (strokes) form.addField("strokes", *strokes);

  platform::RequestParams params;
  // The form's own headers come first because its content type names the boundary that separates
  // the parts. The three sign-in headers are added to them, and one missing from authheads is
  // simply not sent.
  params.headers = form.headers();
  for (const char* name : {"Authorization", "blobid", "fbtoken"}) {
    auto it = globals.authheads->find(name);
    if (it != globals.authheads->end()) params.headers[name] = it->second;
  }
  // Taken after the last addField, so that the body holds every field.
  params.body = form.body();
  params.connectTimeoutSeconds = kConnectSeconds;
  params.timeoutSeconds = kUploadSeconds;
  params.maxBytes = kReplyBytes;
  return services.network->request(
      globals.baseurl + "usercontents", "POST",
      [done = std::move(done)](const platform::Response& reply) {
        sayWhenTooFast(reply);
        if (done) done(reply);
      },
      params);
}

// The server said yes, and what it sent is a whole JPEG (the only kind the game server stores
// and the social network serves) within the pixel bound.
bool isPicture(const platform::Response& response) {
  // The status is looked at apart from isError: an error page can arrive whole and be written to
  // the file as a picture would be.
  if (response.isError || response.status < 200 || response.status >= 300 ||
      response.fileName.empty())
    return false;
  auto path = services.files->path(response.fileName, response.folder);
  return path && platform::decodesAsPicture(*path, platform::PictureFormat::Jpeg);
}

// Anything else is a failed download: a file it wrote is removed, so that a cached picture is
// fetched again next time rather than kept broken, and the listener hears of a failure.
Listener judged(Listener done) {
  return [done = std::move(done)](const platform::Response& response) {
    if (isPicture(response)) {
      if (done) done(response);
      return;
    }
    // The reply is const, so the failure is told through a copy; the original still has the file
    // name needed for the removal.
    platform::Response failed = response;
    if (!response.fileName.empty()) services.files->remove(response.fileName, response.folder);
    failed.isError = true;
    failed.fileName.clear();
    // A message from the network layer is kept. Otherwise a 404 reads "the server answered 404",
    // and a 200 carrying a web page reads "the reply is not a picture".
    if (failed.errorMessage.empty())
      failed.errorMessage = response.status >= 300
                                ? "the server answered " + std::to_string(response.status)
                                : "the reply is not a picture";
    if (done) done(failed);
  };
}

RequestId download(const std::string& address, const std::string& fileName,
                   const platform::Headers& headers, Listener done) {
  platform::RequestParams params;
  params.headers = headers;
  params.fileName = fileName;
  params.folder = platform::Folder::Temporary;
  params.connectTimeoutSeconds = kConnectSeconds;
  params.timeoutSeconds = kDownloadSeconds;
  params.maxBytes = kPictureBytes;
  return services.network->download(address, "GET", judged(std::move(done)), params);
}

}  // namespace

// The prefix keeps an opponent and a friend with the same id in separate files: id 12 gives
// opponent_12.jpg here and fbfriend_12.jpg below.
std::string opponentPictureName(const std::string& id) {
  return "opponent_" + safeId(id) + ".jpg";
}
std::string friendPictureName(const std::string& id) {
  return "fbfriend_" + safeId(id) + ".jpg";
}
std::string galleryThumbName(int n) {
  return "gallery" + std::to_string(n) + ".jpg";
}
std::string mainGalleryName(const std::string& id) {
  return "maingallery_" + safeId(id) + ".jpg";
}

std::string thumbnailAddress(const std::string& address) {
  // Only the placeholder's own link: another link that merely ends like it has a thumbnail.
  using quillora::wire::kPlaceholderLink;
  // Both forms are tested because queueOpponentThumbnail passes the link with baseurl already in
  // front.
  if (address == kPlaceholderLink || address == globals.baseurl + kPlaceholderLink) return address;
  // For instance "pics/7/a.jpg" becomes "pics/7/thumbs/a.jpg".
  return replaceLast(address, "/", "/thumbs/");
}

std::string drawingThumbnailAddress(const std::string& address) {
  return replaceLast(address, "/drawing.jpg", "/thumbs/drawing.jpg");
}

std::string socialDrawingAddress(const std::string& address) {
  return replaceLast(address, "/drawing.jpg", "/social/drawing.jpg");
}

std::optional<RequestId> uploadDrawing(const std::string& playerId, const std::string& opponentId,
                                       const std::string& sessionId, const std::string& questionId,
                                       Listener done, const std::optional<std::string>& strokes) {
  // The drawing is kept as group.jpg but sent under the name drawing.jpg. It is the one upload
  // that passes real opponent, session and question ids, and the one that can carry strokes.
  return upload(kGroupFile, platform::Folder::Documents, "drawing.jpg", playerId, opponentId,
                sessionId, questionId, quillora::wire::kDrawingContent, std::move(done), strokes);
}

std::optional<RequestId> uploadOwnPicture(const std::string& playerId,
                                          const std::string& temporaryFile, Listener done) {
  // The zeros stand in for opponent, session and question, as this picture belongs to no game.
  return upload(temporaryFile, platform::Folder::Temporary, "mynewphoto.jpg", playerId, "0", "0",
                "0", quillora::wire::kCameraPicture, std::move(done));
}

std::optional<RequestId> uploadProfilePicture(const std::string& playerId, Listener done) {
  return upload(kMyFbPicFile, platform::Folder::Temporary, "fbphoto.jpg", playerId, "0", "0", "0",
                quillora::wire::kProfilePicture, std::move(done));
}

RequestId downloadServerPicture(const std::string& address, const std::string& fileName,
                                Listener done) {
  // The headers are copied when this runs. For a queued thumbnail that is when its download
  // starts, so it goes out with the headers of that moment.
  return download(address, fileName, *globals.authheads, std::move(done));
}

RequestId downloadPlainPicture(const std::string& address, const std::string& fileName,
                               Listener done) {
  return download(address, fileName, {}, std::move(done));
}

RequestId downloadProfilePicture(const std::string& graphBase, const std::string& fbid,
                                 Listener done) {
  return downloadPlainPicture(graphBase + segment(fbid) + "/picture?type=large", kMyFbPicFile,
                              std::move(done));
}

// False means the file is already there and `done` will not be called, so the caller has to show
// the picture itself. Since the name is the queue's key, two rows with the same opponent share one
// download, made from the first link given.
bool queueOpponentThumbnail(const std::string& opponentId, const std::string& link, Listener done) {
  const std::string name = opponentPictureName(opponentId);
  if (fileExists(name)) return false;
  const std::string address = thumbnailAddress(globals.baseurl + link);
  globals.pictureQueue.fetch(
      name, kOpponentPictures,
      [address, name](Listener ended) {
        return downloadServerPicture(address, name, std::move(ended));
      },
      std::move(done));
  return true;
}

bool queueFriendPicture(const std::string& fbid, const std::string& photourl, Listener done) {
  const std::string name = friendPictureName(fbid);
  // A failed download leaves no file, so the next call for this friend queues the picture again.
  if (fileExists(name)) return false;
  globals.pictureQueue.fetch(
      name, kFriendPictures,
      [photourl, name](Listener ended) {
        return downloadPlainPicture(photourl, name, std::move(ended));
      },
      std::move(done));
  return true;
}

void pictureShown(const std::string& fileName) {
  globals.pictureQueue.shown(fileName);
}

bool whenPictureArrives(const std::string& fileName, Listener done) {
  return globals.pictureQueue.listen(fileName, std::move(done));
}

void dropQueuedFriendPictures() {
  // Downloads already running go on to the end, and their files are there for the next visit.
  globals.pictureQueue.dropWaiting(kFriendPictures);
}

}  // namespace api
