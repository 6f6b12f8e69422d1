#include "minecraft/crash_diagnosis.hpp"

#include <algorithm>
#include <vector>

#include "common/io/file_uri.hpp"
#include "common/io/files.hpp"
#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {

constexpr size_t kLauncherLogEvidence = 6000;
// Counted in bytes, not characters: Cyrillic text takes two bytes a letter and so gets about half
// as many.
constexpr size_t kTailBytes = 4200;
// A crash report or fatal-error log is read from its start, a log from its end;
// a file of any size costs at most this much.
constexpr size_t kReadBound = 4u << 20;

constexpr const char* kModCulprit = "Мод: ";
constexpr const char* kMemoryHint =
    "Сборка Clockthorne упёрлась в лимит {} МБ. Увеличьте ОЗУ до {} ГБ (можно одной кнопкой ниже) — это сразу "
    "решает вылеты при загрузке и в больших базах.";
constexpr const char* kNoLatestLog = "Файл logs/latest.log ещё не создан — сначала запустите игру";
constexpr const char* kOpenLogFailed = "Не удалось открыть лог: ";

// The members point to string literals, so groups can be constants and classify() can return
// references to them. A null action leaves actionKind empty, which becomes null in the JSON.
struct Group {
  const char* title;
  const char* hint;  // nullptr: the memory hint
  const char* action;
};

constexpr Group kMemory{"Не хватило оперативной памяти (ОЗУ)", nullptr, "increase_ram"};
constexpr Group kGraphics{"Конфликт графики, шейдеров или OpenGL",
                          "Сбой видеодрайвера OpenGL или шейдерпака. Попробуйте отключить шейдеры (пресет «Баланс») "
                          "или обновить драйвер видеокарты.",
                          "disable_shaders"};
constexpr Group kJava{"Проблема запуска Java",
                      "Несовместимая среда Java или повреждённый профиль. Нажмите «Починить клиент» — лаунчер "
                      "перепроверит файлы и библиотеки.",
                      "repair_client"};
constexpr Group kMods{"Конфликт или повреждённый файл мода",
                      "Один из JAR-файлов сборки повредился или остался от старой версии. Нажмите «Починить клиент» — "
                      "лишние файлы удалятся, а битые скачаются заново.",
                      "repair_client"};
constexpr Group kNetwork{"Сетевая ошибка при запуске",
                         "Проверьте подключение к интернету или VPN и попробуйте запустить игру снова.", nullptr};
constexpr Group kOther{"Игра завершилась с ошибкой",
                       "Скопируйте отчёт кнопкой ниже и отправьте в поддержку — по логу сразу будет видна причина.",
                       nullptr};

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In D0 9C, 9C masks to 80 and
// continues the character, while D0 masks to C0 and starts it.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One bad byte drops the whole text, so the readers below must not leave half a character at a
// cut.
std::string valid_or_empty(std::string text) { return is_valid_utf8(text) ? std::move(text) : std::string(); }

// The first kReadBound bytes of the file, cut after its last whole line when
// the file goes on; empty when it cannot be read or is not UTF-8.
std::string read_head(const fs::path& p) {
  auto size = files::regular_file_size(p);
  auto text = files::read_range(p, 0, kReadBound);
  if (!size || !text) return {};
  if (*size > text->size()) {
    // A newline byte cannot occur inside a UTF-8 character, so a cut here leaves the text valid.
    // Without a newline in the part read, nothing is kept.
    size_t nl = text->rfind('\n');
    text->resize(nl == std::string::npos ? 0 : nl);
  }
  return valid_or_empty(std::move(*text));
}

// The last kReadBound bytes of the file, from its first whole line there.
std::string read_tail(const fs::path& p) {
  auto size = files::regular_file_size(p);
  if (!size) return {};
  // A file of 5 MiB is read from offset 1 MiB; one of 4 MiB or less is read from 0 and keeps its
  // first line.
  uint64_t offset = *size > kReadBound ? *size - kReadBound : 0;
  auto text = files::read_range(p, offset, kReadBound);
  if (!text) return {};
  if (offset > 0) {
    size_t nl = text->find('\n');
    text->erase(0, nl == std::string::npos ? text->size() : nl + 1);
  }
  return valid_or_empty(std::move(*text));
}

// Lower-cases for the keyword tests. The keywords are ASCII, so besides ASCII
// only the characters whose lower case is ASCII matter: KELVIN SIGN (k) and
// CAPITAL I WITH DOT ABOVE (i + combining dot).
std::string lower_for_keywords(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') {
      // Only ASCII letters are shifted; the bytes of Cyrillic text pass through unchanged, which
      // is enough for ASCII keywords.
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (s.substr(i, 3) == "\xE2\x84\xAA") {
      out.push_back('k');
      // The loop's own step adds one more, so all three bytes of the sign are passed over.
      i += 2;
    } else if (s.substr(i, 2) == "\xC4\xB0") {
      out += "i\xCC\x87";
      i += 1;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

// The first group that matches wins, so the order of the tests is part of the result. A
// fatal-error log that mentions OutOfMemoryError is a memory case; any other hs_err_pid file is a
// graphics case, whatever Java or mod words it holds. The text must already be lower-cased, as the
// keywords are.
const Group& classify(std::string_view lower, std::string_view label) {
  if (contains_any(lower, {"outofmemoryerror", "java heap space", "gc overhead limit exceeded", "direct buffer memory"}))
    return kMemory;
  if (contains_any(lower, {"pixel format not accelerated", "org.lwjgl.lwjglexception", "gl_invalid", "shadersmod",
                           "shaders.client", "optifine.shaders", "libgl.so", "atioglxx", "nvoglv", "ig75icd",
                           "applemetalopenglrenderer"}) ||
      label.starts_with("hs_err_pid") || contains_any(lower, {"exception_access_violation", "sigsegv"}))
    return kGraphics;
  if (contains_any(lower, {"unsupportedclassversionerror", "could not reserve enough space for",
                           "invalid maximum heap size"}))
    return kJava;
  if (contains_any(lower, {"duplicatemodsexception", "missingmodsexception", "noclassdeffounderror",
                           "nosuchmethoderror", "mixinapplyerror", "invalidmixinexception", "zipexception"}))
    return kMods;
  if (contains_any(lower, {"address already in use", "connection refused", "unknownhostexception"})) return kNetwork;
  return kOther;
}

// Cuts at the last character boundary at or before `limit` bytes.
std::string_view cut_at_boundary(std::string_view s, size_t limit) {
  if (s.size() <= limit) return s;
  // s is longer than limit, so s[end] exists. If a two-byte letter starts at 4199 and the limit is
  // 4200, s[4200] is its second byte and the cut moves back to 4199.
  size_t end = limit;
  while (end > 0 && is_continuation(s[end])) --end;
  return s.substr(0, end);
}

std::string make_tail(std::string_view text, bool from_start) {
  auto lines = split_lines(text);
  size_t count = from_start ? 48 : 40;
  // A log of 100 lines gives first = 60 and last = 100; a report of 100 lines gives 0 and 48.
  size_t first = from_start || lines.size() <= count ? 0 : lines.size() - count;
  size_t last = std::min(lines.size(), first + count);
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (i > first) out.push_back('\n');
    out += lines[i];
  }
  // The mark is added after the cut, so the result can exceed kTailBytes by its four bytes.
  if (out.size() > kTailBytes) out = std::string(cut_at_boundary(out, kTailBytes)) + "\n...";
  return out;
}

std::string_view trimmed(std::string_view s) { return trim_unicode_space(s); }

}  // namespace

json::Ordered crash_tail_to_json(const CrashTail& t) {
  json::Ordered out = json::Ordered::object();
  out["source"] = t.source;
  out["title"] = t.title;
  // Missing values are written as null, so all six keys are present in each answer.
  out["hint"] = json::or_null(t.hint);
  out["culprit"] = json::or_null(t.culprit);
  out["actionKind"] = json::or_null(t.actionKind);
  out["tail"] = t.tail;
  return out;
}

std::optional<fs::path> newest_file_with_prefix(const fs::path& folder, std::string_view prefix, std::string_view ext,
                                                std::chrono::system_clock::time_point now) {
  std::error_code ec;
  // The error_code form makes a missing folder an ordinary "no file" answer and not an exception.
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> best;
  std::chrono::system_clock::time_point best_time;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // The extension is what follows the last dot, and ext is given without one. A name whose only
    // dot comes first has no extension and is passed over.
    size_t dot = name.rfind('.');
    if (!is_valid_utf8(name) || !name.starts_with(prefix) || dot == std::string::npos || dot == 0 ||
        std::string_view(name).substr(dot + 1) != ext)
      continue;
    std::error_code tec;
    auto ftime = fs::last_write_time(it->path(), tec);
    // A file whose time cannot be read, for example because it has just been deleted, is skipped
    // and the search goes on.
    if (tec) continue;
    auto mtime = std::chrono::file_clock::to_sys(ftime);
    // Only files of the last four minutes count, so an old report is not taken for this crash. The
    // age is cut to whole seconds: 240.9 s still passes, 241 s does not. A time after now is
    // refused too.
    if (mtime > now || std::chrono::duration_cast<std::chrono::seconds>(now - mtime).count() > 240) continue;
    if (!best || mtime > best_time) {
      best = it->path();
      best_time = mtime;
    }
  }
  return best;
}

// Three passes go from the most specific sign to the least: a marked mod line anywhere in the
// text, a description in the first 60 lines, then an exception name in the first 90. The first hit
// is returned, so a later pass runs only when those before it found nothing.
std::optional<std::string> find_crash_culprit(std::string_view text) {
  auto lines = split_lines(text);
  for (std::string_view raw : lines) {
    std::string_view line = trimmed(raw);
    if (!line.starts_with("UCHI") && !line.starts_with("UCE")) continue;
    size_t open = line.find('{');
    if (open == line.npos || line.find('}') == line.npos) continue;
    // The E is looked for in the first word only, so one further along the line does not count. A
    // line starting with UCE has it already; one starting with UCHI needs it later in the word.
    std::string_view first_word = line.substr(0, line.find_first_of(" \t"));
    if (first_word.find('E') == first_word.npos) continue;
    size_t close = line.find('}', open);
    if (close == line.npos) continue;
    std::string_view mod = trimmed(line.substr(open + 1, close - open - 1));
    if (mod.empty() || mod == "Minecraft" || mod == "FML") continue;
    return kModCulprit + std::string(mod);
  }
  for (size_t i = 0; i < lines.size() && i < 60; ++i) {
    std::string_view line = trimmed(lines[i]);
    if (!line.starts_with("Description:")) continue;
    // 12 is the length of "Description:".
    std::string_view rest = trimmed(line.substr(12));
    // "Unexpected error" says nothing about the cause, so the search moves on, in the end to the
    // exception names.
    if (!rest.empty() && rest != "Unexpected error") return std::string(rest);
  }
  for (size_t i = 0; i < lines.size() && i < 90; ++i) {
    std::string_view line = trimmed(lines[i]);
    if (line.find("Exception:") == line.npos && line.find("Error:") == line.npos) continue;
    // "java.lang.NullPointerException: x" gives "NullPointerException". "Caused by:
    // java.io.IOException: x" is passed over, because the part before its first colon has no dot.
    std::string_view head = trimmed(line.substr(0, line.find(':')));
    if (head.find('.') != head.npos && head.size() < 90) return std::string(head.substr(head.rfind('.') + 1));
  }
  return std::nullopt;
}

std::string memory_hint(uint32_t ram_mb) {
  // Whole gigabytes are held between 3 and 7 and then raised by one, so the advice lies between 4
  // and 8. 2048 MB gives 2, held at 3, so 4; 5000 MB gives 4, so 5.
  uint32_t gb = std::min(std::max(ram_mb / 1024, 3u), 7u) + 1;
  return fmt(kMemoryHint, ram_mb, gb);
}

CrashTail diagnose_crash(const fs::path& game_dir, uint32_t ram_mb, std::chrono::system_clock::time_point now) {
  std::string label;
  fs::path source;
  if (auto report = newest_file_with_prefix(game_dir / "crash-reports", "crash-", "txt", now)) {
    label = "crash-reports/" + report->filename().string();
    source = *report;
  } else if (auto fatal = newest_file_with_prefix(game_dir, "hs_err_pid", "log", now)) {
    label = fatal->filename().string();
    source = *fatal;
  } else {
    // This label stands when none of the logs exists; source then stays empty and so does the
    // text.
    label = "logs/latest.log";
    // The first log present is taken, without the age limit that reports have.
    for (const char* candidate : {"logs/latest.log", "logs/fml-client-latest.log", "launcher-game.log"}) {
      if (files::metadata_readable(game_dir / candidate)) {
        label = candidate;
        source = game_dir / candidate;
        break;
      }
    }
  }
  const bool from_start = label.starts_with("crash-reports/") || label.starts_with("hs_err_pid");
  std::string text = source.empty() ? std::string() : from_start ? read_head(source) : read_tail(source);

  std::string launcher_log;
  // A copy, so that the launcher log added below affects the group but not the excerpt.
  std::string evidence = text;
  // When the launcher log is itself the source, its text is already in the evidence.
  if (label != "launcher-game.log") {
    launcher_log = read_tail(game_dir / "launcher-game.log");
    if (!launcher_log.empty()) {
      size_t start = launcher_log.size() > kLauncherLogEvidence ? launcher_log.size() - kLauncherLogEvidence : 0;
      while (start < launcher_log.size() && is_continuation(launcher_log[start])) ++start;
      // The newline keeps the last line of one text and the first of the other from joining into a
      // false keyword.
      evidence += "\n";
      evidence.append(launcher_log, start);
    }
  }

  const Group& group = classify(lower_for_keywords(evidence), label);
  CrashTail out;
  out.source = label;
  out.title = group.title;
  out.hint = group.hint ? std::string(group.hint) : memory_hint(ram_mb);
  if (group.action) out.actionKind = group.action;
  out.culprit = find_crash_culprit(text);
  // The fallback searches all that was read of the launcher log, not only the last 6000 bytes used
  // as evidence.
  if (!out.culprit && !launcher_log.empty()) out.culprit = find_crash_culprit(launcher_log);
  out.tail = make_tail(text, from_start);
  return out;
}

Status open_latest_log(const UriOpener& open_uri, const fs::path& game_dir) {
  fs::path log = game_dir / "logs" / "latest.log";
  // Checked before the opener is called, so a player who has not run the game yet gets that advice
  // and not a system error.
  if (!files::metadata_readable(log)) return fail(kNoLatestLog);
  if (auto opened = open_uri(file_uri(log)); !opened) return fail(kOpenLogFailed + opened.error());
  return {};
}

}  // namespace bm::minecraft
