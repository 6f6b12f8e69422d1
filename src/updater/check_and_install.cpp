#include "updater/check_and_install.hpp"

#include "common/text/text.hpp"

namespace bm::updater {

namespace {

std::string running_text(std::string_view running_version) {
  auto v = parse_version(running_version);
  return v ? version_text(*v) : std::string(running_version);
}

}  // namespace

json::Ordered check_result_json(const UpdateCheckResult& r) {
  json::Ordered out;
  out["available"] = r.available;
  out["currentVersion"] = r.currentVersion;
  out["version"] = json::or_null(r.version);
  out["notes"] = json::or_null(r.notes);
  out["pubDate"] = json::or_null(r.pubDate);
  return out;
}

Result<UpdateCheckResult> check_update(const UpdaterSettings& settings, std::string_view running_version) {
  UpdateCheckResult out;
  out.currentVersion = running_text(running_version);
  auto updater = make_updater(settings, running_version);
  if (!updater) return fail(fmt(kCheckInitFailed, updater.error()));
  auto outcome = check(*updater);
  if (!outcome) {
    if (outcome.error().release_not_found) return out;
    return fail(fmt(kCheckFailed, outcome.error().text));
  }
  if (const auto& release = *outcome) {
    out.available = true;
    out.version = version_text(release->version);
    out.notes = release->notes;
    if (release->pub_date) out.pubDate = pub_date_text(*release->pub_date);
  }
  return out;
}

Status install_update(const UpdaterSettings& settings, std::string_view running_version,
                      const Result<std::filesystem::path>& executable, const ProgressSink& on_piece,
                      const RestartHook& restart, InstallGate* gate) {
  InstallSlot slot;
  if (!slot.held) return fail(std::string(kInstallRunning));
  auto updater = make_updater(settings, running_version);
  if (!updater) return fail(fmt(kInstallInitFailed, updater.error()));
  auto outcome = check(*updater);
  if (!outcome) return fail(fmt(kInstallCheckFailed, outcome.error().text));
  if (!*outcome) return fail(std::string(kAlreadyCurrent));
  if (!executable) return fail(fmt(kInstallFailed, executable.error()));
  auto installed = download_and_install(*updater, **outcome, *executable, on_piece, restart, gate);
  if (!installed) return fail(fmt(kInstallFailed, installed.error()));
  return {};
}

}  // namespace bm::updater
