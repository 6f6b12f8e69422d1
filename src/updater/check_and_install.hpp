#pragma once
// What the commands check_update and install_update do, from the updater
// settings and the running version to the answer or the error text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/json_strict.hpp"
#include "common/result.hpp"
#include "updater/install.hpp"
#include "updater/progress.hpp"
#include "updater/updater.hpp"

namespace bm::updater {

inline constexpr std::string_view kCheckInitFailed = "Не удалось инициализировать проверку обновлений: {}";
inline constexpr std::string_view kCheckFailed = "Ошибка проверки обновлений: {}";
inline constexpr std::string_view kInstallInitFailed = "Не удалось инициализировать обновление: {}";
inline constexpr std::string_view kInstallCheckFailed = "Не удалось проверить обновление: {}";
inline constexpr std::string_view kAlreadyCurrent = "У вас уже установлена актуальная версия";
inline constexpr std::string_view kInstallFailed = "Не удалось установить обновление: {}";
inline constexpr std::string_view kInstallRunning = "Обновление уже устанавливается";

struct UpdateCheckResult {
  bool available = false;
  std::string currentVersion;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::string> pubDate;
};

json::Ordered check_result_json(const UpdateCheckResult& r);

// A feed that answers 404 or 204 means no update; every other failure is an
// error, so a check that could not ask never reports the version as current.
Result<UpdateCheckResult> check_update(const UpdaterSettings& settings, std::string_view running_version);

// Checks again, downloads with one progress report per piece, verifies,
// replaces `executable` and starts it through `restart`. Success means the
// new version runs and this process should end. A second call while one runs
// fails at once; a closed `gate` cancels it.
Status install_update(const UpdaterSettings& settings, std::string_view running_version,
                      const Result<std::filesystem::path>& executable, const ProgressSink& on_piece,
                      const RestartHook& restart, InstallGate* gate = nullptr);

}  // namespace bm::updater
