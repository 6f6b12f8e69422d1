/*
 * Checks how the launcher's saved state is parsed, written, migrated and recovered, directly
 * against the state library and real files in temporary folders. The small builders below put a
 * state's text together from its parts, so a case spells out only what it changes. The later tests
 * go beyond single calls: several threads save to one path, and forked children are killed in the
 * middle of saving, to show that a reader finds one whole state and that start-up clears what dead
 * writers left.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using bm::test::TempDir;

namespace {
// These are the members without their braces, so a case can append further ones or wrap them in a
// different shape. They are the five keys a state needs; the others have defaults.
const char* kSettings =
    R"("gameDir":"/g","ramMb":2048,"mcAuthUrl":"https://brindlemoor.example","theme":"dark","autoConnect":true)";

// Adds the braces and the outer object: the members "x":1 with the default tokens become
// {"settings":{"x":1},"tokens":{}}.
std::string state_with(const std::string& settings_members, const std::string& tokens = "{}") {
  return std::string(R"({"settings":{)") + settings_members + R"(},"tokens":)" + tokens + "}";
}

// Fixed host names make the migration results independent of the built-in ones.
Endpoints test_endpoints() {
  Endpoints e = default_endpoints();
  e.webHost = "new.example";
  e.formerWebHost = "old.example";
  return e;
}
}  // namespace

// `text` is a whole file's content and `ok` tells whether it must be accepted; what was read is
// left to the other tests.
struct ReadCase {
  const char* name;
  std::string text;
  bool ok;
};

TEST(StateFile, ReadCases) {
  const std::string s = kSettings;
  // The edges matter here. 4294967295 is the largest 32-bit value and passes, one more fails, and
  // 4096.0 fails although it is whole. The expiry is signed and 64 bits wide, so -5 passes and
  // 9223372036854775808 is one too many. A known key given twice is an error, an unknown one is
  // not. Objects may also be written as arrays in field order: settings then need 10 or 11
  // entries, where the eleventh is the list of mods, and tokens need all three.
  std::vector<ReadCase> cases = {
      {"minimal object", state_with(s), true},
      {"empty file", "", false},
      {"truncated", state_with(s).substr(0, 40), false},
      {"not json", "hello", false},
      {"byte order mark", "\xEF\xBB\xBF" + state_with(s), false},
      {"surrounding white space", " \t\r\n" + state_with(s) + "\n\n", true},
      {"second value after root", state_with(s) + " {}", false},
      {"missing settings", R"({"tokens":{}})", false},
      {"missing tokens", R"({"settings":{)" + s + "}}", false},
      {"missing autoConnect", state_with(R"("gameDir":"/g","ramMb":1,"mcAuthUrl":"u","theme":"t")"), false},
      {"ramMb fraction", state_with(R"("gameDir":"/g","ramMb":4096.0,"mcAuthUrl":"u","theme":"t","autoConnect":true)"), false},
      {"ramMb negative", state_with(R"("gameDir":"/g","ramMb":-1,"mcAuthUrl":"u","theme":"t","autoConnect":true)"), false},
      {"ramMb null", state_with(R"("gameDir":"/g","ramMb":null,"mcAuthUrl":"u","theme":"t","autoConnect":true)"), false},
      {"ramMb above u32", state_with(R"("gameDir":"/g","ramMb":4294967296,"mcAuthUrl":"u","theme":"t","autoConnect":true)"), false},
      {"ramMb max u32", state_with(R"("gameDir":"/g","ramMb":4294967295,"mcAuthUrl":"u","theme":"t","autoConnect":true)"), true},
      {"ramMb as string", state_with(R"("gameDir":"/g","ramMb":"1","mcAuthUrl":"u","theme":"t","autoConnect":true)"), false},
      {"closeOnLaunch null", state_with(s + R"(,"closeOnLaunch":null)"), false},
      {"duplicate field", state_with(s + R"(,"theme":"light")"), false},
      {"duplicate unknown key", state_with(s + R"(,"x":1,"x":2)"), true},
      {"key that looks like an internal mark", state_with(s + R"(,"\u0001duplicate:theme":1,"\u00ffduplicate:theme":1)"), true},
      {"unknown keys of any type", state_with(s + R"(,"extra":{"a":[1,2]},"more":[null])"), true},
      {"tokens array form", state_with(s, R"(["a","r",5])"), true},
      {"tokens array too short", state_with(s, R"(["a","r"])"), false},
      {"settings array form, 10", R"({"settings":["/g",1,"u","t",false,true,true,true,"p",null],"tokens":{}})", true},
      {"settings array form, 11", R"({"settings":["/g",1,"u","t",false,true,true,true,"p",null,[]],"tokens":{}})", true},
      {"settings array form, 9", R"({"settings":["/g",1,"u","t",false,true,true,true,"p"],"tokens":{}})", false},
      {"settings array form, 12", R"({"settings":["/g",1,"u","t",false,true,true,true,"p",null,[],1],"tokens":{}})", false},
      {"state array form", "[{" + s + "},{}]", true},
      {"expiry above i64", state_with(s, R"({"accessExpiresAt":9223372036854775808})"), false},
      {"expiry negative", state_with(s, R"({"accessExpiresAt":-5})"), true},
      {"mods not strings", state_with(s + R"(,"enabledOptionalMods":[1])"), false},
      {"invalid utf-8", state_with(R"("gameDir":"/g)" "\xff" R"(","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":true)"), false},
  };
  for (const auto& c : cases) {
    auto r = parse_persisted_state(c.text);
    // The error exists only when parsing failed, so it is read in that branch alone; the case name
    // tells which text went wrong.
    EXPECT_EQ(r.has_value(), c.ok) << c.name << ": " << (r ? std::string("read") : r.error());
  }
}

TEST(StateFile, DefaultsOfOptionalKeys) {
  // The text holds only the required keys, so every value checked here comes from the parser's
  // defaults.
  auto r = parse_persisted_state(state_with(kSettings));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->settings.closeOnLaunch);
  EXPECT_TRUE(r->settings.discordRpc);
  EXPECT_TRUE(r->settings.notifyPlayerJoin);
  EXPECT_EQ(r->settings.graphicsPreset, "balanced");
  EXPECT_FALSE(r->settings.javaOverride);
  EXPECT_FALSE(r->settings.enabledOptionalMods);
  EXPECT_EQ(r->tokens, StoredTokens{});

  // A list that is present but empty must stay different from no list at all: here the optional
  // holds a vector of size 0, while above it holds nothing.
  auto empty_list = parse_persisted_state(state_with(std::string(kSettings) + R"(,"enabledOptionalMods":[],"javaOverride":null)"));
  ASSERT_TRUE(empty_list);
  ASSERT_TRUE(empty_list->settings.enabledOptionalMods);
  EXPECT_TRUE(empty_list->settings.enabledOptionalMods->empty());
}

TEST(StateFile, GoldenWriteAndReadBack) {
  TempDir dir;
  PersistedState state;
  // Chosen for the escapes: the quotes and the tab are written with a backslash, the Cyrillic
  // letters stay as they are.
  state.settings.gameDir = "/home/p/Игра \"1\"\t";
  state.settings.mcAuthUrl = "https://brindlemoor.example";
  state.settings.enabledOptionalMods = std::vector<std::string>{};
  state.tokens.accessToken = "a\x01";
  state.tokens.accessExpiresAt = 1700000000;
  // The cfg folder does not exist yet, so the save also has to create it.
  auto file = dir / "cfg" / "state.json";
  ASSERT_TRUE(save_persisted_state(state, file));
  // The comparison is byte for byte and fixes the key order, the two-space indent, null for unset
  // values and the absence of a newline at the end.
  const std::string expected = R"({
  "settings": {
    "gameDir": "/home/p/Игра \"1\"\t",
    "ramMb": 4096,
    "mcAuthUrl": "https://brindlemoor.example",
    "theme": "system",
    "autoConnect": false,
    "closeOnLaunch": true,
    "discordRpc": true,
    "notifyPlayerJoin": true,
    "graphicsPreset": "balanced",
    "javaOverride": null,
    "enabledOptionalMods": []
  },
  "tokens": {
    "accessToken": "a\u0001",
    "refreshToken": null,
    "accessExpiresAt": 1700000000
  }
})";
  EXPECT_EQ(bm::test::read_file(file), expected);
  auto back = parse_persisted_state(bm::test::read_file(file));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, state);
}

TEST(StateFile, MigrationOfTheFormerWebHost) {
  struct Case {
    std::string stored;
    std::string expected;
    bool saved;
  };
  // Every occurrence of the former host is replaced, even one in the path, while scheme, port and
  // the rest stay. The match depends on case, so OLD.example is left alone. `saved` is true only
  // where the address changed.
  std::vector<Case> cases = {
      {"https://old.example", "https://new.example", true},
      {"http://old.example:8080/api/", "http://new.example:8080/api/", true},
      {"https://old.example/x/old.example", "https://new.example/x/new.example", true},
      {"https://new.example", "https://new.example", false},
      {"https://OLD.example", "https://OLD.example", false},
      {"https://other.example", "https://other.example", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto file = dir / "state.json";
    std::string text = state_with(R"("gameDir":"/g","ramMb":1,"mcAuthUrl":")" + c.stored +
                                  R"(","theme":"t","autoConnect":false)");
    bm::test::write_file(file, text);
    auto state = load_persisted_state(file, test_endpoints());
    EXPECT_EQ(state.settings.mcAuthUrl, c.expected) << c.stored;
    // The text written above is compact and a save is indented, so any save would change the
    // bytes, even one that stored equal values.
    bool rewritten = bm::test::read_file(file) != text;
    EXPECT_EQ(rewritten, c.saved) << c.stored;
  }
}

TEST(StateFile, UnusableFileGivesDefaultsAndStaysUntouched) {
  TempDir dir;
  auto file = dir / "state.json";
  bm::test::write_file(file, "{broken");
  auto state = load_persisted_state(file, test_endpoints());
  EXPECT_EQ(state.settings.mcAuthUrl, "https://new.example");
  EXPECT_EQ(state.tokens, StoredTokens{});
  // The unreadable file must keep its bytes; writing the defaults over it would destroy what a
  // person might still recover.
  EXPECT_EQ(bm::test::read_file(file), "{broken");
  // A missing file is no error either, and loading must not create its folder.
  auto missing = load_persisted_state(dir / "none" / "state.json", test_endpoints());
  EXPECT_EQ(missing.settings.ramMb, 4096u);
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST(StateFile, SaveErrors) {
  TempDir dir;
  PersistedState state;
  // A plain file stands where a parent folder is needed, so creating the folders fails before any
  // state is written.
  bm::test::write_file(dir / "file", "x");
  auto no_dir = save_persisted_state(state, dir / "file" / "sub" / "state.json");
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(no_dir.error().starts_with("Failed to create config dir: ")) << no_dir.error();

  // Here the parent folder is fine and the last step fails, since a file cannot take the place of
  // a folder. The different prefix shows which stage was reached.
  std::filesystem::create_directories(dir / "cfg" / "state.json");  // a folder where the file should be
  auto blocked = save_persisted_state(state, dir / "cfg" / "state.json");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Failed to save state: ")) << blocked.error();
}

TEST(StateFile, ParallelSavesNeverInterleave) {
  TempDir dir;
  auto file = dir / "state.json";
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      // `i` is captured by value because the loop goes on changing it while the threads run; the
      // path is shared on purpose.
      PersistedState s;
      // A long value of one repeated letter makes each write large, which gives overlapping saves
      // more room to collide.
      s.settings.gameDir = std::string(20000, static_cast<char>('a' + i));
      for (int k = 0; k < 20; ++k) ASSERT_TRUE(save_persisted_state(s, file));
    });
  for (auto& t : writers) t.join();
  // Which of the 160 saves came last is open, so only a readable state of full length is asked
  // for, not a certain letter.
  auto back = parse_persisted_state(bm::test::read_file(file));
  ASSERT_TRUE(back) << "file is not one writer's whole state";
  EXPECT_EQ(back->settings.gameDir.size(), 20000u);
}

namespace {
// Names in `dir` that start with `prefix`.
std::vector<std::string> names_with(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to be comparable.
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

TEST(StateFile, StartUpRemovesWhatKilledSavesLeftBehind) {
  TempDir dir;
  auto file = dir / "state.json";
  PersistedState state{default_launcher_settings(test_endpoints()), StoredTokens{}};
  state.tokens.refreshToken = "refresh-secret";
  // Savers killed at random points of their writes.
  for (int i = 0; i < 30; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child never leaves this loop, so it cannot go on into the rest of the test; only the
      // kill ends it.
      for (;;) (void)save_persisted_state(state, file);
    }
    // The pause runs through 2 to 6 ms, so the kills fall at different points of a save.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + i % 5));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Made by hand: of a writer that is gone, of one that still runs (the test's
  // parent), and names that are not ours.
  pid_t gone = ::fork();
  // _exit leaves without running the test program's own exit handlers in the child. After the wait
  // below, its pid belongs to no running process.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // A temporary name carries its writer's pid and a further number. The pid decides whether the
  // file may go, since a live writer may still need it.
  const std::string dead = "state.json.tmp-" + std::to_string(gone) + "-7";
  const std::string live = "state.json.tmp-" + std::to_string(::getppid()) + "-7";
  for (const auto& name : {dead, live, std::string("state.json.tmp-x"), std::string("other.json.tmp-1-1")})
    bm::test::write_file(dir / name, "refresh-secret");
  // A folder with a dead writer's name is kept as well: only files are cleaned up.
  std::filesystem::create_directories(dir / ("state.json.tmp-" + std::to_string(gone) + "-8"));

  // Loading does the clean-up and still has to return the token, so no killed save may have
  // damaged state.json itself.
  auto loaded = load_persisted_state(file, test_endpoints());
  EXPECT_EQ(loaded.tokens.refreshToken, std::optional<std::string>("refresh-secret"));
  // Expected to remain are the folder, the live writer's file and the name without a pid. They are
  // sorted because their order depends on the pids: "10-8" comes before "9-7" as text.
  std::vector<std::string> kept{"state.json.tmp-" + std::to_string(gone) + "-8", live, "state.json.tmp-x"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_with(dir.path(), "state.json.tmp-"), kept);
  EXPECT_TRUE(std::filesystem::exists(dir / "other.json.tmp-1-1"));
}

TEST(StateFile, AFifoInPlaceOfStateJsonGivesTheDefaultsAtOnce) {
  TempDir dir;
  bm::test::FifoTrap trap(dir / "state.json");
  PersistedState state;
  // Opening a FIFO for reading normally blocks until a writer comes, so a load that simply opened
  // the path could hang at start-up. The result is assigned inside the timed call so that it can
  // be checked afterwards.
  EXPECT_LT(bm::test::time_of([&] { state = load_persisted_state(dir / "state.json", test_endpoints()); }),
            std::chrono::seconds(2));
  EXPECT_EQ(state.settings.mcAuthUrl, "https://new.example");
}
