#include <gtest/gtest.h>

#include "common/text/base64.hpp"
#include "fakes/headless_process.hpp"
#include "fakes/signin_fakes.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
using Json = nlohmann::json;

namespace {

std::filesystem::path state_path(const TempDir& home) { return home / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json"; }

// Returns the unparsed line, since parsing would sort the keys and hide the order on the wire. The
// comma in the prefix keeps id 1 from matching id 10. With no match the result is empty, so a
// later find fails the expectation.
std::string raw_reply(const HeadlessProcess& host, int id) {
  std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  for (const auto& line : host.raw_lines())
    if (line.starts_with(prefix)) return line;
  return "";
}

}  // namespace

// The three skin commands through the headless host: arguments, the service's
// answers passed on with sorted keys, refusals as their texts, and a 401
// answered by one renewal that ends up in state.json.
TEST(HeadlessSkins, UploadImportResetAndRenewal) {
  TempDir home;
  FakeAccountService accounts;
  FakeLauncherApi api(accounts);
  auto pair = accounts.issue();
  // Has to be written before the host starts, as the host takes its tokens and the API address
  // from this file.
  write_signed_in_state(home.path(), pair, api.base());
  write_file(home / "endpoints.json", Json{{"authConsoleBase", accounts.base()}, {"tokenBase", accounts.base()}}.dump());
  api.set_texture("mojang.png", "\x89PNG\r\n");
  HeadlessProcess host(home.path(), home / "endpoints.json");

  host.send(1, "upload_skin", {{"model", "slim"}});
  auto missing = host.reply(1);
  ASSERT_TRUE(missing);
  EXPECT_EQ((*missing)["error"], "invalid args `pngBase64` for command `upload_skin`: command upload_skin missing required key pngBase64");
  // The missing argument is refused before a request is made.
  EXPECT_EQ(api.calls("/api/launcher/skin"), 0);

  const std::string png = base64::encode("\x89PNG\r\n\x1a\n-skin");
  host.send(2, "upload_skin", {{"pngBase64", png}, {"model", "slim"}});
  auto uploaded = host.reply(2);
  ASSERT_TRUE(uploaded && (*uploaded)["ok"] == true) << uploaded->dump();
  // The reply is compared as text to pin skinModel before skinUrl. The name upload-1.png belongs
  // to the first upload, which shows that command 1 left nothing behind.
  EXPECT_NE(raw_reply(host, 2).find(R"("value":{"skinModel":"slim","skinUrl":")" + api.texture_url("upload-1.png") + "\"}"),
            std::string::npos)
      << raw_reply(host, 2);
  EXPECT_EQ(api.bodies("/api/launcher/skin").back(), R"({"model":"slim","pngBase64":")" + png + "\"}");

  // An empty picture is allowed, unlike an absent one: it changes the model only, and the body
  // then leaves out pngBase64 altogether.
  host.send(3, "upload_skin", {{"pngBase64", ""}, {"model", "default"}});
  auto model = host.reply(3);
  ASSERT_TRUE(model && (*model)["ok"] == true) << model->dump();
  EXPECT_EQ((*model)["value"]["skinModel"], "default");
  EXPECT_EQ(api.bodies("/api/launcher/skin").back(), R"({"model":"default"})");

  host.send(4, "import_skin_by_username", {{"username", "nobody"}});
  auto unknown = host.reply(4);
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)["error"], "Игрок nobody не найден");

  host.send(5, "import_skin_by_username", {{"username", "Notch"}});
  auto imported = host.reply(5);
  ASSERT_TRUE(imported && (*imported)["ok"] == true) << imported->dump();
  EXPECT_NE(raw_reply(host, 5).find(R"("value":{"importedFrom":"Notch","skinModel":"default","skinUrl":")"),
            std::string::npos)
      << raw_reply(host, 5);

  api.script("/api/launcher/skin/import", 200, "");
  host.send(6, "import_skin_by_username", {{"username", "Notch"}});
  auto empty = host.reply(6);
  ASSERT_TRUE(empty && (*empty)["ok"] == true) << empty->dump();
  EXPECT_EQ((*empty)["value"], (Json{{"error", "Некорректный ответ сервера"}}));

  // An empty 200 answer is an error for delete_skin, whereas the import above turned the same
  // answer into a value holding an error text. The script is used up here, so command 8 gets the
  // fake's normal answer.
  api.script("DELETE /api/launcher/skin", 200, "");
  host.send(7, "delete_skin");
  auto reset_empty = host.reply(7);
  ASSERT_TRUE(reset_empty);
  EXPECT_TRUE((*reset_empty)["error"].get<std::string>().starts_with("Ошибка ответа: ")) << reset_empty->dump();

  // The service no longer takes the access token: one renewal, one retry.
  accounts.revoke_access(pair.access);
  host.send(8, "delete_skin");
  auto reset = host.reply(8);
  ASSERT_TRUE(reset && (*reset)["ok"] == true) << reset->dump();
  EXPECT_EQ((*reset)["value"], (Json{{"skinModel", "default"}, {"skinUrl", nullptr}}));
  // The only renewal of the whole test, since the earlier commands ran on the original token.
  EXPECT_EQ(accounts.refresh_calls(), 1);
  auto saved = parse_persisted_state(read_file(state_path(home)));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->tokens.accessToken);
  EXPECT_NE(*saved->tokens.accessToken, pair.access);
  // The token on the last delete request must equal the saved one, so the renewed pair was both
  // used and stored.
  EXPECT_EQ(api.tokens_seen("DELETE /api/launcher/skin").back(), *saved->tokens.accessToken);
  // Saving the new tokens must leave the settings in the same file intact.
  EXPECT_EQ(saved->settings.mcAuthUrl, api.base() + "/");
  EXPECT_EQ(host.finish(), 0);
}
