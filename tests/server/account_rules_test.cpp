// The rules of the server's own accounts that need no server: names, passwords, and how often
// sign-ins may be tried (counted in a database file of their own, on the test's clock).
#include <gtest/gtest.h>

#include <filesystem>

#include "graph/player_names.h"
#include "graph/sign_in_limits.h"

namespace quillora::standin {
namespace {

// Sign-in limits on a fresh SQLite file, with the time the test sets.
struct Limits {
  // The clock lambda holds a reference to the caller's `now`, so a test moves time by changing its
  // own variable, which must outlive the Limits.
  explicit Limits(const double& now)
      : file(freshFile()), db(file.string()), limits(db, [&now] { return now; }) {}
  ~Limits() {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + end);
  }
  // The running test's name makes the path, so two tests do not share counts. It works only while
  // a test runs: otherwise current_test_info() is null.
  static std::filesystem::path freshFile() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / (std::string(test->name()) + ".limits.db");
    // Leftovers of a run that stopped early would bring old counts into this one, so SQLite's
    // write-ahead files go along with the database. Removing a file that is not there is no error.
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + end);
    return file;
  }
  SignInLimits* operator->() { return &limits; }

  // The order of these members matters: they are built as declared, so the path exists before db
  // opens it, and db before limits uses it.
  std::filesystem::path file;
  server::Database db;
  SignInLimits limits;
};

TEST(AccountRules, NamesAreTakenTrimmedOrRefusedSayingWhy) {
  const std::string onlyLetters = "A name has only letters, digits, spaces and - _ .";
  struct Case {
    std::string given, kept, error;
  } cases[] = {
      {"  Zoë   Archer ", "Zoë Archer", ""},
      {"宮崎駿", "宮崎駿", ""},
      {"Дмитрий", "Дмитрий", ""},
      {"d.o-t_s 9", "d.o-t_s 9", ""},
      {"ab", "ab", ""},
      {"a", "", "A name has at least 2 characters"},
      {"   ", "", "A name has at least 2 characters"},
      {std::string(25, 'x'), "", "A name has at most 24 characters"},
      {std::string(24, 'x'), std::string(24, 'x'), ""},
      {std::string(1 << 20, 'x'), "", "A name has at most 24 characters"},
      {"bob\x01", "", onlyLetters},
      {"bob\n", "", onlyLetters},
      {"bob!", "", onlyLetters},
      {"bo\xff\xfe", "", onlyLetters},
      {"bo\xc0\xaf", "", onlyLetters},      // an overlong "/"
      {"bo\xed\xa0\x80", "", onlyLetters},  // a surrogate
  };
  for (const Case& c : cases) {
    // In each case one of the two fields is empty. Outer spaces go and inner runs shrink to one,
    // but "bob\n" is refused: a newline is not trimmed as a space is.
    const NameCheck check = checkName(c.given);
    EXPECT_EQ(check.name, c.kept) << c.given.substr(0, 40);
    EXPECT_EQ(check.error, c.error) << c.given.substr(0, 40);
  }
}

TEST(AccountRules, NamesThatReadAlikeHaveOneKey) {
  // The third name begins with Cyrillic U+0430, the fourth has a Greek omicron in the middle. That
  // literal is split because a "b" straight after \xbf would be read as another hex digit.
  const std::pair<std::string, std::string> alike[] = {{"ALICE", "alice"},
                                                       {"Zoë", "ZOË"},
                                                       {"\xd0\xb0lice", "alice"},
                                                       {"b\xce\xbf"
                                                        "b",
                                                        "bob"},
                                                       {"ДМИТРИЙ", "дмитрий"}};
  for (const auto& [a, b] : alike) EXPECT_EQ(nameKey(a), nameKey(b)) << a << " " << b;
  // The extra 2 keeps this pair apart, and the accent the next: look-alike letters share a key,
  // accented and plain ones do not.
  EXPECT_NE(nameKey("alice"), nameKey("alicе2"));
  EXPECT_NE(nameKey("Zoe"), nameKey("Zoë"));
}

TEST(AccountRules, PasswordsThatAreTooShortTooCommonOrNotTextAreRefused) {
  const std::string common = "That password is too common: choose another";
  struct Case {
    std::string password, error;
  } cases[] = {
      {"seven oak lanterns", ""},
      {"Tr0ub4dor&3x", ""},
      {"宮崎駿が好きなアニメ", ""},
      {"short", "A password has at least 10 characters"},
      {"宮崎駿宮崎駿", "A password has at least 10 characters"},  // 18 bytes, 6 characters
      {"password123", common},
      {"Sunshine2024!", common},
      {"1234567890", common},
      {"0987654321", common},
      {"qwertyuiop", common},
      {"aaaaaaaaaaaa", common},
      {"Zoë Archer", common},  // the player's own name
      {std::string(257, 'k'), "A password has at most 256 characters"},
      {std::string(1 << 20, 'k'), "A password has at most 256 characters"},
      {"abc\x01"
       "defghijk",
       "A password has no control characters"},
      {"abcdefghij\xff", "A password is text: that one has bytes that are not"},
  };
  for (const Case& c : cases) {
    // No problem is an empty optional, compared here as "". "Zoë Archer" has exactly 10
    // characters, so it passes the length rule and is refused for being the name.
    EXPECT_EQ(passwordProblem(c.password, "Zoë Archer").value_or(""), c.error)
        << c.password.substr(0, 40);
  }
}

TEST(AccountRules, WrongPasswordsWaitLongerEachTimeUpToAQuarterOfAnHour) {
  double now = 1000;
  Limits limits(now);
  for (int i = 0; i < SignInLimits::kFreePerName; ++i) {
    EXPECT_EQ(limits->waitFor("zoë", "192.0.2.1"), 0) << i;
    limits->failed("zoë", "192.0.2.1");
  }
  // Then 1 s, 2 s, 4 s ... after the last wrong one, from any address.
  for (int64_t expected : {1, 2, 4, 8, 16}) {
    EXPECT_EQ(limits->waitFor("zoë", "198.51.100.7"), expected);
    EXPECT_EQ(limits->waitFor("another name", "198.51.100.7"), 0);
    now += expected;
    EXPECT_EQ(limits->waitFor("zoë", "198.51.100.7"), 0);
    limits->failed("zoë", "198.51.100.7");
  }
  // Doubling from 1 s would by now ask for 2^25 s, so the 900 below can only be the cap. It is
  // read from a fresh address, to leave the per-address count out of it.
  for (int i = 0; i < 20; ++i) limits->failed("zoë", "198.51.100.8");
  EXPECT_EQ(limits->waitFor("zoë", "198.51.100.9"), 900);  // never longer
  // The last failure now lies an hour ahead; plain subtraction would give 900 + 3600 = 4500 s.
  now -= 3600;                                             // nor when the wall clock is set back
  EXPECT_EQ(limits->waitFor("zoë", "198.51.100.9"), 900);
  now += 3600;
  limits->succeeded("zoë");
  EXPECT_EQ(limits->waitFor("zoë", "198.51.100.9"), 0);
  // A day after the last wrong one, a count is forgotten.
  for (int i = 0; i < 10; ++i) limits->failed("dave", "203.0.113.5");
  now += SignInLimits::kForgetAfter;
  EXPECT_EQ(limits->waitFor("dave", "203.0.113.5"), 0);
}

TEST(AccountRules, AnAddressTriesManyNamesOnlyUntilItsOwnLimit) {
  double now = 50;
  Limits limits(now);
  // Each name fails just once, so no name reaches its own limit and the wait below comes from the
  // address alone.
  for (int i = 0; i < SignInLimits::kFreePerAddress; ++i)
    limits->failed("name " + std::to_string(i), "2001:db8:1:2::7");
  // One IPv6 network is one party, whichever of its addresses asks; another network is not.
  EXPECT_EQ(limits->waitFor("a fresh name", "2001:db8:1:2:ffff::1"), 1);
  EXPECT_EQ(limits->waitFor("a fresh name", "2001:db8:1:3::7"), 0);
  // An IPv4 address written in IPv6 form shares its count with the plain form.
  EXPECT_EQ(addressKey("::ffff:192.0.2.4"), "192.0.2.4");
}

TEST(AccountRules, OneAddressMakesFivePlayersAnHour) {
  double now = 0;
  Limits limits(now);
  for (int i = 0; i < SignInLimits::kCreationsPerHour; ++i) {
    EXPECT_EQ(limits->creationWait("192.0.2.1"), 0);
    limits->created("192.0.2.1");
    now += 60;
  }
  // Creations were at 0, 60, 120, 180 and 240 s, and it is now 300. The first leaves the hour's
  // window at 3600, hence 3300 s; at exactly 3600 a place is free again.
  EXPECT_EQ(limits->creationWait("192.0.2.1"), 3600 - 300);
  EXPECT_EQ(limits->creationWait("192.0.2.2"), 0);
  now = 3600;
  EXPECT_EQ(limits->creationWait("192.0.2.1"), 0);
}

}  // namespace
}  // namespace quillora::standin
