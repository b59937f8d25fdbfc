/*
 * Checks how request bodies are encoded: single form values are percent-encoded, and a multipart
 * body is built part by part and compared with its exact bytes. Two of the multipart tests pass a
 * fixed boundary so that the expected text can be spelled out, and the last lets each form choose
 * its own.
 */
#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "platform/net.h"

namespace platform {
namespace {

TEST(FormEncode, EscapesEverythingButUnreserved) {
  struct Case {
    std::string in, out;
  };
  // A space becomes %20, not +, and a literal + is escaped too. UTF-8 is escaped byte by byte in
  // upper-case hex, so the bytes c3 ab give %C3%AB.
  for (const Case& c : std::vector<Case>{{"a&b", "a%26b"},
                                         {"k=v", "k%3Dv"},
                                         {"1+1", "1%2B1"},
                                         {"two words", "two%20words"},
                                         {"Zo\xc3\xab", "Zo%C3%AB"},
                                         {"Az09-._~", "Az09-._~"},
                                         {"", ""}}) {
    EXPECT_EQ(formEncode(c.in), c.out) << c.in;
  }
}

TEST(MultipartForm, ExactBytes) {
  testing::TempDir dir;
  auto file = dir.path() / "group.jpg";
  // The explicit length 5 keeps the zero byte and the CRLF after it; without it the string would
  // end after two bytes.
  ASSERT_TRUE(Files(dir.path(), dir.path(), dir.path())
                  .writeAtomic("group.jpg", Folder::Documents, std::string("\xff\xd8\0\r\n", 5)));
  MultipartForm form("XyZ");
  ASSERT_TRUE(form.addFile("file", file.string(), "image/jpeg", "drawing.jpg"));
  form.addField("byplayer_id", "17");
  form.addField("status", 0LL);
  // A file that cannot be read returns false and must leave no trace: the body below holds just
  // the three earlier parts.
  EXPECT_FALSE(form.addFile("file", (dir.path() / "missing.jpg").string(), "image/jpeg", "x.jpg"));
  EXPECT_EQ(form.body(),
            "--XyZ\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"drawing.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n"
            "\r\n" +
                std::string("\xff\xd8\0\r\n", 5) +
                "\r\n"
                "--XyZ\r\n"
                "Content-Disposition: form-data; name=\"byplayer_id\"\r\n"
                "\r\n"
                "17\r\n"
                "--XyZ\r\n"
                "Content-Disposition: form-data; name=\"status\"\r\n"
                "\r\n"
                "0\r\n"
                "--XyZ--\r\n");
  EXPECT_EQ(form.headers(), (Headers{{"Content-Type", "multipart/form-data; boundary=XyZ"}}));
}

TEST(MultipartForm, NamesCannotBreakTheirHeader) {
  MultipartForm form("b");
  // The quote, CR and LF become %22, %0D and %0A, so the name can neither close its quotes nor
  // start a new header line.
  form.addField("a\"b\r\nX: y", "v");
  EXPECT_EQ(
      form.body(),
      "--b\r\nContent-Disposition: form-data; name=\"a%22b%0D%0AX: y\"\r\n\r\nv\r\n--b--\r\n");
}

TEST(MultipartForm, RandomBoundariesDiffer) {
  MultipartForm a, b;
  EXPECT_GE(a.boundary().size(), 27u);
  EXPECT_NE(a.boundary(), b.boundary());
}

}  // namespace
}  // namespace platform
