// The profile card in the real window: the figure drawn by WebKitGTK with its
// accelerated compositing, turned with the mouse and flipped, read back from
// the screen; and the skin actions reaching the loopback launcher API.
#include <gtest/gtest.h>

#include <thread>

#include "common/text/base64.hpp"
#include "fakes/signin_fakes.hpp"
#include "platform/gtk/window_driver.hpp"
#include "test_support.hpp"

using namespace bm::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

const std::filesystem::path kFixtures = BM_SKIN_FIXTURES;
const std::filesystem::path kShots = BM_WINDOW_SHOTS;

Rgb colour(const std::string& hex) {
  return {std::stoi(hex.substr(1, 2), nullptr, 16), std::stoi(hex.substr(3, 2), nullptr, 16),
          std::stoi(hex.substr(5, 2), nullptr, 16)};
}

Json colours() { return Json::parse(read_file(kFixtures / "colours.json")); }
Rgb colour_of(const char* box, const char* face) { return colour(colours()[box][face].get<std::string>()); }

// A signed-in player whose skin and cape the fake launcher API serves.
struct SignedInWindow {
  TempDir home;
  FakeAccountService accounts;
  FakeLauncherApi api{accounts};

  explicit SignedInWindow(bool cors) {
    api.set_texture("skin.png", read_file(kFixtures / "colours-64x64.png"));
    api.set_texture("cape.png", read_file(kFixtures / "cape-64x32.png"));
    api.set_texture("mojang.png", read_file(kFixtures / "colours-64x64.png"));
    api.set_texture_cors(cors);
    api.set_nickname("Steve_CT");
    api.set_profile({{"skinUrl", api.texture_url("skin.png")},
                     {"skinModel", "default"},
                     {"capeUrl", api.texture_url("cape.png")},
                     {"tier", "premium"},
                     {"playtimeSeconds", 3660}});
    write_signed_in_state(home.path(), accounts.issue(), api.base());
  }
};

const char* kFigureCut =
    "document.querySelectorAll('.bm-skin3d__figure > .bm-mc-box .bm-mc-face').length === 42 &&"
    " [...document.querySelectorAll('.bm-skin3d__figure .bm-mc-face')].every((f) => f.style.backgroundImage)";

// The profile card has risen into place (its entrance moves and fades it in).
const char* kViewerAtRest =
    "await (async () => { const card = document.querySelector('.bm-profile-card'); if (!card) return false;"
    " const wrap = getComputedStyle(card.parentElement);"
    " if (wrap.opacity !== '1' || !['none', 'matrix(1, 0, 0, 1, 0, 0)'].includes(wrap.transform)) return false;"
    " const at = () => JSON.stringify(document.querySelector('.bm-skin3d').getBoundingClientRect());"
    " const a = at(); await new Promise((r) => setTimeout(r, 250)); return a === at(); })()";

std::string rig(WindowDriver& d) {
  auto v = d.eval("return document.querySelector('.bm-skin3d__rig').style.transform;");
  return v && v->is_string() ? v->get<std::string>() : "";
}

// The middle of the viewer box, where the torso is (front) or the cape (back).
std::array<int, 4> middle(const std::array<int, 4>& box) { return {box[0] + box[2] / 2 - 8, box[1] + box[3] / 2 - 4, 16, 16}; }
// Where the head is: the upper part of the viewer's middle column.
std::array<int, 4> head(const std::array<int, 4>& box) { return {box[0] + box[2] / 2 - 16, box[1] + 10, 32, 50}; }

// The screen once `colour` fills the middle of `box` (the first frames and the
// eased turns take their time), or the last picture after 15 s.
Screenshot once_shown(WindowDriver& d, const std::array<int, 4>& box, Rgb colour) {
  Screenshot shot;
  for (int i = 0; i < 75; ++i) {
    shot = d.screenshot();
    if (WindowDriver::count(shot, middle(box), colour) > 150) break;
    std::this_thread::sleep_for(200ms);
  }
  return shot;
}

// A face out of view may still tint a few pixels along the edges of the faces in view.
constexpr int kEdge = 25;

}  // namespace

TEST(SkinsWindow, FigureTurnsWithTheMouseFlipsToTheCapeAndTheSkinActionsReachTheApi) {
  SignedInWindow w(true);
  WindowDriver d(w.home.path());
  ASSERT_TRUE(d.started()) << d.error();
  ASSERT_TRUE(d.wait_until(kFigureCut, 30s)) << d.error();
  ASSERT_TRUE(d.wait_until("document.querySelectorAll('.bm-mc-cape-pivot .bm-mc-face').length === 6")) << d.error();
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-avatar-canvas')?.style.visibility !== 'hidden'")) << d.error();
  ASSERT_TRUE(d.wait_until(kViewerAtRest)) << d.error();
  auto viewer = d.box_of(".bm-skin3d");
  ASSERT_TRUE(viewer) << d.error();

  // Front: the torso's and the head's fronts; the cape's outer side faces away.
  Screenshot front = once_shown(d, *viewer, colour_of("torso", "front"));
  front.save_png(kShots / "skins-window-front.png");
  EXPECT_GT(WindowDriver::count(front, middle(*viewer), colour_of("torso", "front")), 150);
  EXPECT_GT(WindowDriver::count(front, head(*viewer), colour_of("head", "front")), 200);
  EXPECT_LT(WindowDriver::count(front, *viewer, colour_of("cape", "outer"), 12), kEdge);
  EXPECT_LT(WindowDriver::count(front, *viewer, colour_of("torso", "back"), 12), kEdge);

  // A real drag: 100 px to the right turns the figure by 85 degrees.
  int cx = (*viewer)[0] + (*viewer)[2] / 2, cy = (*viewer)[1] + (*viewer)[3] / 2;
  d.move(cx - 60, cy);
  d.press();
  for (int dx = 10; dx <= 100; dx += 10) d.move(cx - 60 + dx, cy);
  d.release();
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-skin3d__rig').style.transform === 'rotateX(-7deg) rotateY(59deg)'"))
      << rig(d);

  // The flip turns the back into view: the cape's outer side and the back of the head.
  auto flip = d.clickable_box(".bm-skin3d__flip");
  ASSERT_TRUE(flip) << d.error();
  d.click(*flip);
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-skin3d__flip').textContent === 'Спереди'")) << rig(d);
  EXPECT_EQ(rig(d), "rotateX(-7deg) rotateY(156deg)");
  Screenshot back = once_shown(d, *viewer, colour_of("cape", "outer"));
  back.save_png(kShots / "skins-window-back.png");
  EXPECT_GT(WindowDriver::count(back, middle(*viewer), colour_of("cape", "outer")), 150);
  EXPECT_LT(WindowDriver::count(back, *viewer, colour_of("cape", "inner"), 12), kEdge);
  EXPECT_GT(WindowDriver::count(back, head(*viewer), colour_of("head", "back")), 200);
  EXPECT_LT(WindowDriver::count(back, *viewer, colour_of("torso", "front"), 12), kEdge);

  // Upload: the upload button opens the desktop's file chooser; the path typed
  // into it and Enter hand the file to the page, and the picture reaches the API.
  const auto skin_file = w.home / "skin.png";
  std::filesystem::copy_file(kFixtures / "colours-64x64.png", skin_file);
  auto upload = d.clickable_box(".bm-profile-actions__grow button");
  ASSERT_TRUE(upload) << d.error();
  const int windows = d.shown_windows();
  d.click(*upload);
  for (int i = 0; i < 100 && d.shown_windows() == windows; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_GT(d.shown_windows(), windows) << "no file chooser";
  // The chooser's location entry: its shortcut, then the whole path into it;
  // once more when a busy machine lost keys on the way (the chooser stays open).
  auto chooser_open = [&] { return d.shown_windows() > windows && w.api.bodies("/api/launcher/skin").empty(); };
  for (int attempt = 0; attempt < 3 && chooser_open(); ++attempt) {
    std::this_thread::sleep_for(500ms);
    d.ctrl('l');
    std::this_thread::sleep_for(500ms);
    d.ctrl('a');
    d.type(skin_file.string() + "\n");
    for (int i = 0; i < 80 && chooser_open(); ++i) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-toast')?.textContent.includes('Скин обновлён!')")) << d.error();
  auto uploads = w.api.bodies("/api/launcher/skin");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(Json::parse(uploads[0])["model"], "default");
  EXPECT_EQ(Json::parse(uploads[0])["pngBase64"], bm::base64::encode(read_file(kFixtures / "colours-64x64.png")));

  // Slim by a click on the switch: thinner arms at once, the model at the API.
  auto slim = d.clickable_box(".bm-skin-segment__btn:nth-of-type(2)");
  ASSERT_TRUE(slim) << d.error();
  d.click(*slim);
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-skin3d__figure > .bm-mc-box:nth-child(4)')?.style.width === '12px'"))
      << d.error();
  for (int i = 0; i < 100 && w.api.bodies("/api/launcher/skin").size() < 2; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(w.api.bodies("/api/launcher/skin").back(), R"({"model":"slim"})");

  // Import by nickname, typed on the keyboard and sent with Enter.
  auto input = d.clickable_box(".bm-skin-import-row input");
  ASSERT_TRUE(input) << d.error();
  d.click(*input);
  // Keys sent before the click's focus lands would go nowhere on a busy machine.
  ASSERT_TRUE(d.wait_until("document.activeElement?.matches('.bm-skin-import-row input')")) << d.error();
  d.type("notch");
  ASSERT_TRUE(d.wait_until("document.activeElement?.value === 'notch'")) << d.error();
  d.type("\n");
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-toast')?.textContent === 'Скин игрока notch загружен'"))
      << d.error() << " / input: " << d.eval("return document.querySelector('.bm-skin-import-row input').value;")->dump()
      << " / toast: " << d.eval("return document.querySelector('.bm-toast')?.textContent ?? null;")->dump()
      << " / focus: " << d.eval("return document.activeElement?.outerHTML.slice(0, 80) ?? null;")->dump();
  EXPECT_EQ(w.api.bodies("/api/launcher/skin/import"), std::vector<std::string>{R"({"username":"notch"})"});

  // Reset by its icon button.
  auto reset = d.clickable_box(".bm-profile-actions__icon-btn");
  ASSERT_TRUE(reset) << d.error();
  d.click(*reset);
  ASSERT_TRUE(d.wait_until("document.querySelector('.bm-toast')?.textContent === 'Скин сброшен на стандартный'")) << d.error();
  EXPECT_EQ(w.api.calls("DELETE /api/launcher/skin"), 1);
  ASSERT_TRUE(d.wait_until("!document.querySelector('.bm-profile-actions__icon-btn')")) << d.error();
  std::this_thread::sleep_for(1s);  // the window draws a moment after the page changes
  d.screenshot().save_png(kShots / "skins-window-actions.png");
  EXPECT_EQ(d.finish(), 0);
}

// A texture host that does not allow cross-origin reading: the built-in skin.
TEST(SkinsWindow, WithoutCorsTheFallbackSkinShows) {
  SignedInWindow w(false);
  WindowDriver d(w.home.path());
  ASSERT_TRUE(d.started()) << d.error();
  ASSERT_TRUE(d.wait_until(kFigureCut, 30s)) << d.error();
  ASSERT_TRUE(d.wait_until(kViewerAtRest)) << d.error();
  auto viewer = d.box_of(".bm-skin3d");
  ASSERT_TRUE(viewer) << d.error();
  Screenshot shot = once_shown(d, *viewer, colour("#24a3a9"));
  shot.save_png(kShots / "skins-window-fallback.png");
  EXPECT_GT(WindowDriver::count(shot, middle(*viewer), colour("#24a3a9")), 150);  // the built-in shirt
  EXPECT_LT(WindowDriver::count(shot, *viewer, colour_of("torso", "front"), 12), kEdge);
  auto icon = d.eval("return !!document.querySelector('.bm-avatar svg');");
  EXPECT_TRUE(icon && *icon == true);
  EXPECT_EQ(d.finish(), 0);
}

// Hidden (as while a game runs), the window's page lets the figure go; shown
// again, the same pictures come back at the same angle.
TEST(SkinsWindow, FigureLeavesWhileTheWindowIsHiddenAndComesBackTheSame) {
  SignedInWindow w(true);
  WindowDriver d(w.home.path());
  ASSERT_TRUE(d.started()) << d.error();
  ASSERT_TRUE(d.wait_until(kFigureCut, 30s)) << d.error();
  ASSERT_TRUE(d.wait_until("document.querySelectorAll('.bm-mc-cape-pivot .bm-mc-face').length === 6")) << d.error();
  ASSERT_TRUE(d.wait_until(kViewerAtRest)) << d.error();
  const std::string pictures =
      "return [...document.querySelectorAll('.bm-skin3d__figure .bm-mc-face')].map((f) => f.style.backgroundImage);";
  auto before = d.eval(pictures);
  ASSERT_TRUE(before && before->size() == 48) << d.error();
  const std::string angle = rig(d);

  ASSERT_TRUE(d.set_window_shown(false)) << d.error();
  ASSERT_TRUE(d.wait_until("document.visibilityState === 'hidden' && !document.querySelector('.bm-skin3d__figure')"))
      << d.error();
  auto frame = d.eval("return !!document.querySelector('.bm-skin3d__flip');");
  EXPECT_TRUE(frame && *frame == true) << "the viewer's frame stays in place";

  ASSERT_TRUE(d.set_window_shown(true)) << d.error();
  ASSERT_TRUE(d.wait_until(std::string("document.visibilityState === 'visible' && ") + kFigureCut)) << d.error();
  EXPECT_EQ(d.eval(pictures), before);
  EXPECT_EQ(rig(d), angle);
  auto viewer = d.box_of(".bm-skin3d");
  ASSERT_TRUE(viewer) << d.error();
  Screenshot shot = once_shown(d, *viewer, colour_of("torso", "front"));
  shot.save_png(kShots / "skins-window-shown-again.png");
  EXPECT_GT(WindowDriver::count(shot, middle(*viewer), colour_of("torso", "front")), 150);
  EXPECT_EQ(d.finish(), 0);
}

// Each return to the dashboard builds the figure anew: from the first picture
// in which the whole figure shows, every box stays drawn through the entrance.
// WebKit drops the faces it splits to sort the boxes (the torso and arms, which
// the hat and cape cut through) while a block around them is drawn faded.
// Now and then, for a frame or three, the engine draws none of the page's
// content (no header title or server card text) or none of the viewer's (no
// box and no hint either): another fault than dropped faces, counted and
// printed here.
TEST(SkinsWindow, FigureAppearsWholeEachTimeTheDashboardIsBuilt) {
  SignedInWindow w(true);
  WindowDriver d(w.home.path());
  ASSERT_TRUE(d.started()) << d.error();
  ASSERT_TRUE(d.wait_until(kFigureCut, 30s)) << d.error();
  ASSERT_TRUE(d.wait_until(kViewerAtRest)) << d.error();
  auto at_rest = d.box_of(".bm-skin3d");
  auto title = d.box_of(".bm-brand__title");
  auto server = d.box_of(".bm-hero");
  auto hint = d.box_of(".bm-skin3d__hint");
  ASSERT_TRUE(at_rest && title && server && hint) << d.error();
  // The entrance rises into this box from a little below.
  const std::array<int, 4> area{(*at_rest)[0], (*at_rest)[1], (*at_rest)[2], (*at_rest)[3] + 24};
  std::vector<std::pair<std::string, Rgb>> fronts;
  for (const char* box : {"head", "torso", "rightArm", "leftArm", "rightLeg", "leftLeg"})
    fronts.emplace_back(box, colour_of(box, "front"));
  const Screenshot rest = d.screenshot();
  // Dark letters: nothing else in those boxes is near their colour.
  const Rgb ink{20, 23, 28};
  const int title_ink = WindowDriver::count(rest, *title, ink, 60), server_ink = WindowDriver::count(rest, *server, ink, 60);
  ASSERT_GT(title_ink, 50);
  ASSERT_GT(server_ink, 50);
  const int hint_ink = WindowDriver::count(rest, *hint, ink, 100);  // grey letters
  ASSERT_GT(hint_ink, 20);

  int blank = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(d.eval("document.querySelector(\"button[title='Настройки']\").click(); return true;")) << d.error();
    ASSERT_TRUE(d.wait_until("!document.querySelector('.bm-skin3d')")) << d.error();
    ASSERT_TRUE(d.clickable_box("button[title='Назад']")) << d.error();
    ASSERT_TRUE(d.eval("document.querySelector(\"button[title='Назад']\").click(); return true;")) << d.error();
    bool whole_seen = false;
    int pictures = 0;
    for (auto end = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < end;) {
      Screenshot shot = d.screenshot();
      std::string missing;
      size_t gone = 0;
      for (const auto& [box, front] : fronts)
        if (WindowDriver::count(shot, area, front, 20) < 100) missing += " " + box, ++gone;
      if (missing.empty()) {
        whole_seen = true;
        ++pictures;
      } else if (whole_seen) {
        const bool page_drawn = WindowDriver::count(shot, *title, ink, 60) > title_ink / 2 &&
                                WindowDriver::count(shot, *server, ink, 60) > server_ink / 2;
        const bool viewer_drawn = WindowDriver::count(shot, *hint, ink, 100) > hint_ink / 2;
        if ((!page_drawn || !viewer_drawn) && gone == fronts.size()) {
          ++blank;
          shot.save_png(kShots / "skins-window-blank.png");
          continue;
        }
        shot.save_png(kShots / "skins-window-partial.png");
        FAIL() << "round " << round << ", after " << pictures << " whole pictures, missing:" << missing;
      }
    }
    EXPECT_TRUE(whole_seen) << "round " << round;
    EXPECT_GT(pictures, 10) << "round " << round;
  }
  if (blank) std::cout << "pictures with none of the page's or the viewer's content drawn: " << blank << "\n";
  EXPECT_EQ(d.finish(), 0);
}
