// serve's pieces without a socket: the exact patterns that Extract selected
// hands to grimkit extract, the body of its POST, and the paths a request
// may name.

#include <gtest/gtest.h>

#include "archive_builder.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/glob.h"
#include "grimkit/options.h"
#include "grimkit/serve_api.h"
#include "sdt_fixtures.h"
#include "serve/api_parts.h"
#include "ssh_fixture.h"

namespace {

namespace sx = soundsift::fixtures;
namespace ux = unbaler::fixtures;
namespace px = pigmentor::fixtures;

using grimkit::served_file;

// Each entry's pattern takes that entry and no other, whatever pattern
// characters its name holds.
void expect_exact(const grimkit::ServedFile& file, const std::vector<std::string>& names) {
  // A wrong count stops the check here, because k below indexes both the file's entries and names.
  ASSERT_EQ(file.entry_count(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A fresh selection for each k holds one pattern alone, so whatever it takes was taken by that
    // pattern.
    grimkit::Selection selection{{grimkit::exact_pattern(file, k)}, {}, grimkit::GlobCase::exact};
    // All pairs are tried: seven names give 49 checks, of which seven must match and 42 must not.
    for (std::size_t other = 0; other < names.size(); ++other)
      EXPECT_EQ(selection.selects(names[other]), other == k)
          << "pattern " << selection.includes[0] << " and name " << names[other];
  }
}

// Read as a plain glob, "S*" would take all seven names, and "S[12]" would take "S1" but not
// itself. The list puts such patterns beside the names they would wrongly catch, so a character
// left unescaped shows up as an extra match or a missing one.
TEST(ServeExtract, ExactPatternsTakeOneBankEntryEach) {
  const std::vector<std::string> names = {"S*", "S?", "S[12]", "S1", "S\\x", "S]", "S[!1]"};
  sx::BankPlan plan;
  for (const std::string& name : names)
    plan.entries.push_back({.name = name, .formatCode = sx::kVag, .sampleRate = 8000, .data = sx::vag_square_wave(2)});
  const auto file = served_file("B.SDT", sx::build_bank(plan).bytes);
  // For a bank the patterns are held against the names that sound_output_name makes, not against
  // the names stored in the bank.
  std::vector<std::string> shown;
  for (const std::string& name : names) shown.push_back(grimkit::sound_output_name(name));
  expect_exact(*file, shown);
}

// As a glob, "a[1].txt" means "a1.txt" and "[!a].txt" takes "b.txt", and neither takes itself;
// both victims are in the list. "a]" and "a-[x]" add a closing bracket without an opening one and
// a set at the very end. Archive entries are matched by their stored names, so names is passed on
// unchanged.
TEST(ServeExtract, ExactPatternsTakeOneArchiveEntryEach) {
  const std::vector<std::string> names = {"a[1].txt", "a1.txt", "[!a].txt", "b.txt", "a]", "a-[x]"};
  ux::FixtureFolder root;
  for (const std::string& name : names) root.files.push_back(ux::stored_file(name, {'x'}));
  const auto file = served_file("A.LNK", ux::build_archive(root));
  expect_exact(*file, names);
}

// The catalog has one file with three entries, so 0 is the one valid file index and 0 to 2 are the
// valid entry indexes. "1 0" and "0 3" are each the first value out of range.
TEST(ServeExtract, BodyNamesEntriesOfTheCatalogOnly) {
  grimkit::Catalog catalog;
  ux::FixtureFolder root;
  for (const char* name : {"a", "b", "c"}) root.files.push_back(ux::stored_file(name, {'x'}));
  catalog.files.push_back(served_file("A.LNK", ux::build_archive(root)));
  struct Row {
    std::string body;
    bool taken;
  };
  // A line is a file index and at least one entry index, parted by single spaces. One newline may
  // end the body, and two lines may name the same file. A trailing space, a double space, a
  // carriage return, a sign, a hexadecimal number and a file index alone each make the whole body
  // refused.
  const std::vector<Row> rows = {
      {"0 0 2", true},      {"0 1\n", true},     {"0 0\n0 1", true}, {"", false},       {"0", false},
      {"1 0", false},       {"0 3", false},      {"0 -1", false},    {"0 1 ", false},   {"0  1", false},
      {"0 0x1", false},     {"0 1\r\n", false},  {"x", false},       {"0 9999999999", false},
  };
  for (const Row& row : rows) {
    // Each row gets a new request, so nothing that an earlier body left behind can affect the next
    // answer.
    grimkit::ExtractRequest request;
    EXPECT_EQ(grimkit::parse_extract_request(catalog, row.body, request), row.taken) << row.body;
  }
  grimkit::ExtractRequest request;
  ASSERT_TRUE(grimkit::parse_extract_request(catalog, "0 2 0", request));
  ASSERT_EQ(request.files.size(), 1u);
  // The entries keep the order of the body: "0 2 0" is file 0 with entries 2 and then 0, not
  // sorted.
  EXPECT_EQ(request.files[0].second, (std::vector<std::size_t>{2, 0}));
}

TEST(ServeTarget, PathsAndQueries) {
  struct Row {
    std::string target;
    bool valid;
    std::vector<std::string> parts;
  };
  // A path with an odd part is refused as a whole, never tidied up: an empty part, "." and ".."
  // fail, and so do "%2e%2e" and "%2f", the encoded forms of ".." and "/". A query spoils the
  // target in the same way when a number has no digits, a "=" is missing, the token holds "<" or
  // download is 2.
  const std::vector<Row> rows = {
      {"/", true, {}},
      {"/api/files/3", true, {"api", "files", "3"}},
      {"/api/files/3?start=4&count=5", true, {"api", "files", "3"}},
      {"/api/files/", true, {"api", "files"}},  // a final "/" names what it ends
      {"/api//files", false, {}},
      {"/api/./files", false, {}},
      {"/api/../files", false, {}},
      {"/api/%2e%2e", false, {}},
      {"/api%2ffiles", false, {}},
      {"/api\\files", false, {}},
      {"api/files", false, {}},
      {"", false, {}},
      {"/api/files?start=x", false, {}},
      {"/api/files?start", false, {}},
      {"/api/files?grimkit_token=ab<cd", false, {}},
      {"/api/files?download=2", false, {}},
  };
  for (const Row& row : rows) {
    const grimkit::serve::Target target = grimkit::serve::parse_target(row.target);
    EXPECT_EQ(target.valid, row.valid) << row.target;
    // For a refused target only the flag counts; its parts are not looked at.
    if (!row.valid) continue;
    EXPECT_EQ(std::vector<std::string>(target.parts.begin(), target.parts.end()), row.parts) << row.target;
  }
  const auto target = grimkit::serve::parse_target("/x?start=4&count=5&grimkit_token=ab_c-d&download=1");
  EXPECT_EQ(target.start, 4u);
  EXPECT_EQ(target.count, 5u);
  EXPECT_EQ(target.token, "ab_c-d");
  EXPECT_TRUE(target.download);
  // Nine digits are taken and ten are refused. The largest number of nine digits, 999999999, still
  // fits in 32 bits.
  EXPECT_EQ(grimkit::serve::parse_index("123456789"), 123456789u);
  EXPECT_FALSE(grimkit::serve::parse_index("1234567890"));
  EXPECT_FALSE(grimkit::serve::parse_index("+1"));
}


// A session on `catalog` for host "h:1" and token "t", and a GET with it.
void open_session(grimkit::ServeSession& session, const grimkit::Catalog& catalog) {
  // The session keeps a pointer to the catalog, so the catalog must outlive it; the tests declare
  // the catalog first for that reason. The token and the host set here are the ones that get
  // sends, and the two functions must change together.
  session.token = "t";
  session.cookie = grimkit::cookie_name(1);
  session.allowed_hosts = {"h:1"};
  session.catalog = &catalog;
}

grimkit::ApiResponse get(grimkit::ServeSession& session, const std::string& path) {
  // The token is appended as the whole query, so path must not bring a "?" of its own.
  return grimkit::answer(session, {"GET", path + "?grimkit_token=t", "h:1", "", "", ""});
}

// One answer holds at most the session's budget: an entry unpacked, an
// image's pixels, the PNG or WAV made of it. Each answer has a budget of its
// own, and the default (extract's budget for the file's size) takes them all.
TEST(ServeBudget, AnAnswerHoldsNoMoreThanTheBudget) {
  const auto small = px::make_ssh(px::ssh_32bit(px::painted_picture(8, 8, 1, true)));     // 256 bytes of RGBA
  const auto large = px::make_ssh(px::ssh_32bit(px::painted_picture(32, 32, 2, true)));   // 4096 bytes of RGBA
  sx::BankPlan plan;
  plan.entries.push_back({.name = "V", .formatCode = sx::kVag, .sampleRate = 8000, .data = sx::vag_square_wave(60)});
  // The rows below name entries by their place: 0 is small.ssh, 1 big.bin, 2 v.sdt and 3 mid.bin.
  // A new entry belongs at the end, or the paths would point at other contents.
  ux::FixtureFolder root;
  root.files.push_back(ux::stored_file("small.ssh", small));
  root.files.push_back(ux::compressed_file("big.bin", std::vector<std::uint8_t>(5000, 7)));
  root.files.push_back(ux::stored_file("v.sdt", sx::build_bank(plan).bytes));
  root.files.push_back(ux::stored_file("mid.bin", std::vector<std::uint8_t>(2000, 1)));
  grimkit::Catalog catalog;
  catalog.files.push_back(served_file("A.LNK", ux::build_archive(root)));
  catalog.files.push_back(served_file("LARGE.SSH", large));
  grimkit::ServeSession session;
  open_session(session, catalog);
  struct Row {
    std::string path;
    unsigned status_within_3000;  // the answer with a budget of 3000 bytes
  };
  // The limit applies to what an answer has to hold, so one sound can pass and fail: as a WAV its
  // 60 blocks take 3360 bytes, while the raw blocks of 16 bytes come to about 960.
  const std::vector<Row> rows = {
      {"/api/files/0/entries/0/images/0.png", 200},
      {"/api/files/0/entries/0/raw", 200},
      {"/api/files/0/entries/1/raw", 422},       // 5000 bytes unpacked
      {"/api/files/0/entries/1", 200},           // its listing, without a look inside
      {"/api/files/1/images/0.png", 422},        // 4096 bytes of pixels
      {"/api/files/1/images/0.palette", 422},
      {"/api/files/1/raw", 422},                 // a copy of the file's 4,000-odd bytes
      {"/api/files/0/entries/2/sounds/0.wav", 422},  // 60 blocks: 1680 samples, 3360 bytes
      {"/api/files/0/entries/2/sounds/0.raw", 200},
  };
  const auto ask = [&](const std::string& path) { return get(session, path); };
  // A budget of 0 selects the default, under which these small fixtures all fit.
  for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{3000}}) {
    session.answer_budget = budget;
    for (const Row& row : rows) {
      const grimkit::ApiResponse response = ask(row.path);
      // A 32-bit texture has no palette, so the palette row ends in 404 when the budget suffices.
      // With 3000 bytes it ends in 422 instead, because the 4096 bytes of pixels break the budget
      // before the missing palette matters.
      const unsigned expected = budget == 0 && row.path.find("palette") == std::string::npos ? 200
                                : budget == 0                                               ? 404
                                                                                             : row.status_within_3000;
      EXPECT_EQ(response.status, expected) << row.path << " with a budget of " << budget;
      if (response.status == 422) {
        // "/api/files/" is 11 characters long, so path[11] is the file index, as long as that has
        // one digit. The size in the message is that of the catalog's file, even when the request
        // was for an entry inside it.
        EXPECT_EQ(response.body, "{\"error\": \"the answer would take more than 3000 bytes, the most that a file "
                                 "of " + std::to_string(catalog.files[row.path[11] - '0']->bytes().size()) +
                                     " bytes may give\"}");
      }
    }
  }
  // An unpacked entry is sent as it is, not copied; each answer starts with
  // the whole budget: one 2000-byte answer after another.
  session.answer_budget = 3000;
  // With a second copy, 2000 bytes would become 4000 and break the budget; the same sum would fail
  // the second request if both drew on one budget.
  EXPECT_EQ(ask("/api/files/0/entries/3/raw").status, 200u);
  EXPECT_EQ(ask("/api/files/0/entries/3/raw").status, 200u);
}

// An archive inside an archive: its listing and a note in the entry's
// answer; nothing below the entry names its entries.
TEST(ServeNested, AnArchiveInAnArchiveIsListedAndSaysSo) {
  ux::FixtureFolder inner;
  inner.files.push_back(ux::stored_file("a.txt", {'a'}));
  ux::FixtureFolder root;
  root.files.push_back(ux::compressed_file("inner.lnk", ux::build_archive(inner)));
  root.files.push_back(ux::stored_file("plain.txt", {'p'}));
  grimkit::Catalog catalog;
  catalog.files.push_back(served_file("A.LNK", ux::build_archive(root)));
  grimkit::ServeSession session;
  open_session(session, catalog);
  const auto ask = [&](const std::string& path) { return get(session, path); };
  const grimkit::ApiResponse nested = ask("/api/files/0/entries/0");
  EXPECT_EQ(nested.status, 200u);
  // The search is for literal JSON text, so the order of the fields and the spaces after the
  // colons are part of what is checked.
  EXPECT_NE(nested.body.find("\"content\": {\"path\": \"inner.lnk\", \"kind\": \"archive\""), std::string::npos)
      << nested.body;
  EXPECT_NE(nested.body.find("\"path\": \"a.txt\""), std::string::npos) << nested.body;
  EXPECT_NE(nested.body.find("\"note\": \"an archive inside the archive: its entries are listed, not served"),
            std::string::npos)
      << nested.body;
  // The plain text entry is the counterpart: it shows that the note depends on the content and is
  // not in every entry's answer.
  const grimkit::ApiResponse plain = ask("/api/files/0/entries/1");
  EXPECT_EQ(plain.status, 200u);
  EXPECT_EQ(plain.body.find("\"note\""), std::string::npos) << plain.body;
  // The inner archive can be fetched whole as raw bytes, but a path that goes one level deeper
  // finds nothing.
  EXPECT_EQ(ask("/api/files/0/entries/0/entries/0").status, 404u);
  EXPECT_EQ(ask("/api/files/0/entries/0/raw").status, 200u);
}

}  // namespace

namespace {

TEST(ServeOptions, CommandLine) {
  grimkit::Options options;
  std::string error;
  // The list starts with the command, without a program name. It mixes the ways to give a value:
  // as the next argument, after "=", and joined to a short option as in "-j2".
  const std::vector<std::string> good = {"serve", "--port", "8080", "--bind=::1", "-C", "out", "-j2", "a", "b"};
  ASSERT_TRUE(grimkit::parse_command_line(good, options, error)) << error;
  EXPECT_EQ(options.command, grimkit::Command::serve);
  EXPECT_EQ(options.port, 8080u);
  EXPECT_EQ(options.bind, "::1");
  EXPECT_EQ(options.directory, "out");
  EXPECT_EQ(options.jobs, 2u);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a", "b"}));
  // The same options object still holds port 8080, "::1" and "out" from the first call, so these
  // checks also prove that parsing starts again from the defaults.
  ASSERT_TRUE(grimkit::parse_command_line(std::vector<std::string>{"serve", "a"}, options, error));
  EXPECT_EQ(options.port, 0u);
  EXPECT_EQ(options.bind, "127.0.0.1");
  EXPECT_EQ(options.directory, ".");
  struct Row {
    std::vector<std::string> arguments;
    std::string error;
  };
  // 65536 is the first number past the range. The last rows give an option to a command that does
  // not take it, and the message must name both.
  const std::vector<Row> rows = {
      {{"serve"}, "no PATH given"},
      {{"serve", "--port", "65536", "a"}, "option '--port' takes a port from 0 to 65535, not '65536'"},
      {{"serve", "--port=-1", "a"}, "option '--port' takes a port from 0 to 65535, not '-1'"},
      {{"serve", "--port", "", "a"}, "option '--port' takes a port from 0 to 65535, not ''"},
      {{"serve", "--bind=", "a"}, "option '--bind' needs an address"},
      {{"serve", "--json", "a"}, "option '--json' is not an option of serve"},
      {{"serve", "-i", "x", "a"}, "option '-i' is not an option of serve"},
      {{"extract", "--port", "1", "a"}, "option '--port' is not an option of extract"},
      {{"list", "--bind", "::1", "a"}, "option '--bind' is not an option of list"},
      {{"pack", "-C", "d", "a", "-o", "b"}, "option '-C' is not an option of pack"},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(grimkit::parse_command_line(row.arguments, options, error)) << row.error;
    EXPECT_EQ(error, row.error);
  }
}

}  // namespace
