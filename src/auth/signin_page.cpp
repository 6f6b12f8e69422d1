#include "auth/signin_page.hpp"

#include "common/text/base64.hpp"

namespace bm::auth {

namespace {

constexpr std::string_view kTemplate = R"PAGE(<!DOCTYPE html>
<html lang="ru" data-theme="{{THEME}}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" type="image/png" href="data:image/png;base64,{{FAVICON_B64}}">
<title>Brindlemoor Launcher</title>
<style>
*{box-sizing:border-box;margin:0;padding:0}
:root{--bg-top:#f8fbff;--bg-bottom:#e6f1ff;--grid:rgba(38,136,235,.07);--card:#fff;--text:#1b1d21;--muted:#818c99;--shadow:0 18px 48px rgba(20,60,120,.14);--glow-l:rgba(38,136,235,.28);--glow-r:rgba(120,180,255,.30)}
html[data-theme="dark"]{--bg-top:#090909;--bg-bottom:#101010;--grid:rgba(255,255,255,.04);--card:#151618;--text:#f2f3f5;--muted:#a3adb8;--shadow:0 18px 48px rgba(0,0,0,.55);--glow-l:rgba(38,136,235,.20);--glow-r:rgba(90,120,200,.18)}
@media (prefers-color-scheme:dark){html[data-theme="system"]{--bg-top:#090909;--bg-bottom:#101010;--grid:rgba(255,255,255,.04);--card:#151618;--text:#f2f3f5;--muted:#a3adb8;--shadow:0 18px 48px rgba(0,0,0,.55);--glow-l:rgba(38,136,235,.20);--glow-r:rgba(90,120,200,.18)}}
body{min-height:100vh;display:flex;align-items:center;justify-content:center;overflow:hidden;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;color:var(--text);background:linear-gradient(180deg,var(--bg-top),var(--bg-bottom))}
body::before{content:"";position:fixed;inset:0;background-image:linear-gradient(var(--grid) 1px,transparent 1px),linear-gradient(90deg,var(--grid) 1px,transparent 1px);background-size:62px 52px;-webkit-mask-image:linear-gradient(180deg,#000,transparent);mask-image:linear-gradient(180deg,#000,transparent)}
.glow{position:fixed;width:720px;height:720px;border-radius:50%;filter:blur(90px);opacity:0;animation:glow-in 1s ease forwards}
.glow--l{left:-360px;top:-240px;background:var(--glow-l)}
.glow--r{right:-360px;bottom:-280px;background:var(--glow-r);animation-delay:.25s}
.card{position:relative;width:calc(100% - 32px);max-width:380px;padding:40px 28px;border-radius:22px;background:var(--card);box-shadow:var(--shadow);text-align:center;animation:rise .45s ease both}
.icon{width:56px;height:56px;margin:0 auto 18px;border-radius:50%;display:flex;align-items:center;justify-content:center}
.icon svg{width:28px;height:28px}
.icon--ok{color:#2688eb;background:rgba(38,136,235,.12)}
.icon--err{color:#e64646;background:rgba(230,70,70,.12)}
h1{font-size:21px;font-weight:600;margin-bottom:8px}
p{font-size:15px;line-height:1.45;color:var(--muted)}
@keyframes glow-in{to{opacity:1}}
@keyframes rise{from{opacity:0;transform:translateY(14px)}to{opacity:1;transform:none}}
@media (prefers-reduced-motion:reduce){.glow,.card{animation:none;opacity:1}}
</style>
</head>
<body>
<div class="glow glow--l"></div>
<div class="glow glow--r"></div>
<main class="card">
<div class="icon icon--{{ICON_CLASS}}">{{ICON}}</div>
<h1>{{TITLE}}</h1>
<p>{{TEXT}}</p>
</main>
</body>
</html>
)PAGE";

constexpr std::string_view kCheck =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" )"
    R"(stroke-linejoin="round"><path d="M20 6 9 17l-5-5"/></svg>)";
constexpr std::string_view kCross =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" )"
    R"(stroke-linejoin="round"><path d="M18 6 6 18M6 6l12 12"/></svg>)";

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (size_t pos = 0; (pos = text.find(placeholder, pos)) != std::string::npos; pos += value.size())
    text.replace(pos, placeholder.size(), value);
}

}  // namespace

std::string page_theme(std::string_view theme_setting) {
  if (theme_setting == "light" || theme_setting == "dark") return std::string(theme_setting);
  return "system";
}

std::string render_callback_page(PageOutcome outcome, std::string_view text, std::string_view theme) {
  bool ok = outcome == PageOutcome::Success;
  std::string page(kTemplate);
  replace_all(page, "{{THEME}}", page_theme(theme));
  replace_all(page, "{{FAVICON_B64}}", base64::encode(signin_page_icon()));
  replace_all(page, "{{ICON_CLASS}}", ok ? "ok" : "err");
  replace_all(page, "{{ICON}}", ok ? kCheck : kCross);
  replace_all(page, "{{TITLE}}", ok ? "Успешный вход" : "Не удалось войти");
  replace_all(page, "{{TEXT}}", text);
  return page;
}

}  // namespace bm::auth
