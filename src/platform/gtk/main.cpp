// brindlemoor-launcher: the desktop application.
#include <cstdlib>
#include <iostream>

#include "app/embedded_assets.hpp"
#include "app/endpoints_args.hpp"
#include "app/startup.hpp"
#include "app/version_flag.hpp"
#include "platform/gtk/gtk_host.hpp"
#include "platform/gtk/page_painting.hpp"
#include "state/state_file.hpp"

using namespace bm;

int main(int argc, char** argv) {
  if (print_version_if_asked(argc, argv, std::cout)) return 0;
  (void)choose_page_painting();  // before any thread starts; the web process inherits it
  auto endpoints = endpoints_from_args(argc, argv, "brindlemoor-launcher [--endpoints FILE | --version]");
  if (!endpoints) {
    std::cerr << endpoints.error() << '\n';
    return 101;
  }
  GtkHost host;
  if (const char* t = std::getenv("BM_DESKTOP_SELFTEST"); t && std::string_view(t) == "1") host.enable_self_test();
  if (const char* t = std::getenv("BM_DESKTOP_DRIVE"); t && std::string_view(t) == "1") host.enable_page_driver();
  StartupPlatform platform{host, host};
  platform.early_session = true;
  int code = run_application(platform, *endpoints, state_file_path(), embedded::frontend_assets(), std::cerr);
  std::cout.flush();
  std::cerr.flush();
  // Command threads may still run; they must not see the objects go away.
  std::_Exit(code);
}
