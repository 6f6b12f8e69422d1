// The screenshots panel in the real window: the game folder's pictures listed
// and shown, one uploaded for its link and one published to the loopback
// gallery, each link found afterwards on the X server's clipboard.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/net/endpoints.hpp"
#include "common/text/base64.hpp"
#include "fakes/gallery_fake.hpp"
#include "platform/gtk/window_driver.hpp"
#include "state/state_file.hpp"
#include "test_support.hpp"

using namespace bm;
using namespace bm::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

const fs::path kShots = BM_WINDOW_SHOTS;
// The page re-encodes a 4K picture in software under Xvfb: slow on a busy machine.
constexpr auto kUpload = 120s;

// Marks the first element of `selector` whose text holds `text`, scrolled into
// view, so that box_of can find it.
std::string pick(const std::string& selector, const std::string& text) {
  return "const el = [...document.querySelectorAll(" + Json(selector).dump() + ")].find((e) => e.textContent.includes(" +
         Json(text).dump() + ")); if (!el) return false; document.querySelectorAll('[data-pick]').forEach((e) => " +
         "delete e.dataset.pick); el.dataset.pick = '1'; el.scrollIntoView({ block: 'center' }); return true;";
}

bool click_text(WindowDriver& d, const std::string& selector, const std::string& text) {
  auto picked = d.eval(pick(selector, text));
  if (!picked || *picked != true) return false;
  // A busy machine may still be scrolling, or sliding the panel in.
  auto box = d.clickable_box("[data-pick='1']");
  if (!box) return false;
  d.click(*box);
  return true;
}

// The page's toast once it shows `text`.
std::string toast_with(const std::string& text) {
  return "document.querySelector('.bm-toast')?.textContent.includes(" + Json(text).dump() + ")";
}

// The size a WebP file declares (lossy "VP8 " or lossless "VP8L"), or {0, 0}.
std::pair<int, int> webp_size(const std::string& b) {
  if (b.size() < 30 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WEBP") != 0) return {0, 0};
  auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.compare(12, 4, "VP8 ") == 0) return {(u(26) | u(27) << 8) & 0x3fff, (u(28) | u(29) << 8) & 0x3fff};
  if (b.compare(12, 4, "VP8L") == 0) {
    uint32_t bits = u(21) | u(22) << 8 | u(23) << 16 | uint32_t(u(24)) << 24;
    return {int(bits & 0x3fff) + 1, int((bits >> 14) & 0x3fff) + 1};
  }
  return {0, 0};
}

}  // namespace

TEST(ScreenshotsWindow, ListsShowsUploadsAndCopiesTheLinks) {
  TempDir home;
  FakeAccountService accounts;
  FakeGallery gallery(accounts, "Steve_CT");
  const fs::path shots = home / "game" / "screenshots";
  fs::create_directories(shots);
  // Two pictures as the game saves them, the newer one larger than the upload's bound.
  for (auto [name, size, colours, time] :
       {std::tuple{"2026-12-20_18.10.42.png", "3840x2160", "#2f7d32-#8b5cf6", 1'766'254'242},
        std::tuple{"2026-12-20_18.04.11.png", "1280x720", "#f59e0b-#0ea5e9", 1'766'253'851}}) {
    const fs::path file = shots / name;
    std::string cmd = std::string("convert -size ") + size + " gradient:'" + colours + "' '" + file.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(time))));
  }
  gallery.add_item("alex-1", "Alex", "Ферма у реки", read_file(shots / "2026-12-20_18.04.11.png"));
  PersistedState st;
  st.settings = default_launcher_settings(default_endpoints());
  st.settings.gameDir = (home / "game").string();
  st.settings.mcAuthUrl = gallery.base() + "/";
  auto pair = accounts.issue();
  st.tokens = StoredTokens{pair.access, pair.refresh, pair.expires_at};
  ASSERT_TRUE(save_persisted_state(st, home / ".config" / "zineskfgtqn-bsmyeskqx" / "state.json"));

  WindowDriver d(home.path());
  ASSERT_TRUE(d.started()) << d.error();
  ASSERT_TRUE(d.wait_until("document.body.innerText.includes('Скриншоты и галерея')", 30s)) << d.error();
  ASSERT_TRUE(click_text(d, ".bm-nav-card", "Скриншоты и галерея")) << d.error();
  ASSERT_TRUE(d.wait_until("[...document.querySelectorAll('.bm-shot-card__media img')]"
                           ".filter((i) => i.complete && i.naturalWidth > 0).length === 2",
                           30s))
      << d.error();
  std::this_thread::sleep_for(600ms);  // the cards' entrance
  d.screenshot().save_png(kShots / "screenshots-window-local.png");

  // "Ссылка" on the newest picture: uploaded as a link, the link on the clipboard.
  ASSERT_TRUE(click_text(d, ".bm-shots-list > :nth-child(1) button", "Ссылка")) << d.error();
  ASSERT_TRUE(d.wait_until(toast_with("Прямая ссылка на скриншот скопирована"), kUpload))
      << d.error() << " toast: " << d.eval("return document.querySelector('.bm-toast')?.textContent ?? null;").value_or("?")
      << " uploads: " << gallery.uploads().size();
  auto uploads = gallery.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  Json body = Json::parse(uploads[0].body);
  EXPECT_EQ(body["publishToGallery"], false);
  EXPECT_EQ(body["caption"], "");
  auto picture = base64::decode(body["imageBase64"].get<std::string>());
  ASSERT_TRUE(picture);
  // The page re-encoded it: WebP where WebKitGTK writes it, else JPEG.
  if (picture->starts_with("RIFF")) {
    EXPECT_EQ(webp_size(*picture), (std::pair{1280, 720}));
  } else {
    EXPECT_TRUE(picture->starts_with("\xFF\xD8")) << "neither WebP nor JPEG";
  }
  auto first_link = d.clipboard_text();
  ASSERT_TRUE(first_link) << "nothing on the clipboard";
  EXPECT_EQ(*first_link, gallery.base() + "/img/shot-1");

  // "В галерею" with a caption on the other picture: published, both lists reload.
  ASSERT_TRUE(d.wait_until("!document.querySelector('.bm-toast')")) << d.error();  // it would cover the button
  ASSERT_TRUE(d.eval(pick(".bm-shots-list > :nth-child(2) .bm-shot-card__body", "")).value_or(false) == true);
  auto input = d.clickable_box("[data-pick='1'] input");
  ASSERT_TRUE(input) << d.error();
  d.click(*input);
  ASSERT_TRUE(d.wait_until("document.activeElement?.matches('.bm-shots-list > :nth-child(2) input')")) << d.error();
  d.type("zamok u reki");
  ASSERT_TRUE(d.wait_until("document.activeElement?.value === 'zamok u reki'")) << d.error();
  ASSERT_TRUE(click_text(d, ".bm-shots-list > :nth-child(2) button", "В галерею")) << d.error();
  ASSERT_TRUE(d.wait_until(toast_with("Опубликовано в «Галерее баз» и ссылка скопирована"), kUpload))
      << d.error() << " toast: " << d.eval("return document.querySelector('.bm-toast')?.textContent ?? null;").value_or("?")
      << " uploads: " << gallery.uploads().size();
  uploads = gallery.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  body = Json::parse(uploads[1].body);
  EXPECT_EQ(body["caption"], "zamok u reki");
  EXPECT_EQ(body["publishToGallery"], true);
  picture = base64::decode(body["imageBase64"].get<std::string>());
  ASSERT_TRUE(picture);
  if (picture->starts_with("RIFF")) {
    EXPECT_EQ(webp_size(*picture), (std::pair{1280, 720}));
  }
  EXPECT_EQ(d.clipboard_text().value_or(""), gallery.base() + "/img/shot-2");
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-shots-list > :nth-child(2) input')?.value === ''")) << d.error();

  // The gallery tab: the new publication first, its picture loaded from the gallery.
  ASSERT_TRUE(click_text(d, "[role='tab']", "Галерея баз")) << d.error();
  ASSERT_TRUE(d.wait_until("document.querySelectorAll('.bm-shot-card').length === 2 &&"
                           " [...document.querySelectorAll('.bm-shot-card img')].every((i) => i.complete && i.naturalWidth === 1280)",
                           30s))
      << d.error();
  auto first_author = d.eval("return document.querySelector('.bm-shot-card .bm-shot-card__author').textContent;");
  EXPECT_EQ(first_author.value_or(""), "Steve_CT");
  auto delete_buttons = d.eval("return document.querySelectorAll('button[aria-label=\"Удалить\"]').length;");
  EXPECT_EQ(delete_buttons.value_or(0), 1);  // only the player's own picture
  std::this_thread::sleep_for(1500ms);  // the cards' entrance and the pictures' first paint
  d.screenshot().save_png(kShots / "screenshots-window-gallery.png");
  EXPECT_EQ(d.finish(), 0);
}
