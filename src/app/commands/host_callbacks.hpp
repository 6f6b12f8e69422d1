#pragma once
// The game's callbacks filled from the host.
#include "app/host.hpp"
#include "minecraft/game_sink.hpp"

namespace bm::commands {

minecraft::GameSink host_game_sink(Host& host);
minecraft::UriOpener host_uri_opener(Host& host);

}  // namespace bm::commands
