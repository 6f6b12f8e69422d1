#pragma once
// The game's callbacks filled from the host.
#include "common/host.hpp"
#include "minecraft/game_sink.hpp"

namespace bm::commands {

minecraft::GameSink game_sink(Host& host);
minecraft::UriOpener uri_opener(Host& host);

}  // namespace bm::commands
