#pragma once
// The demo's "Java": a shell script that plays a short game session in the
// game folder, written to logs/latest.log as well. Every second run ends in a
// crash with a crash report.
#include <string>

namespace bm::demo {

inline std::string game_script() {
  return R"SH(#!/bin/sh
runs=$(cat .demo-runs 2>/dev/null || echo 0)
runs=$((runs + 1))
echo "$runs" > .demo-runs
mkdir -p logs
: > logs/latest.log
say() {
  line="$(printf '[%s] [%s]: %s' "$(date +%H:%M:%S)" "$1" "$2")"
  printf '%s\n' "$line"
  printf '%s\n' "$line" >> logs/latest.log
  sleep 0.4
}
say 'main/INFO' 'Loading tweak class name cpw.mods.fml.common.launcher.FMLTweaker'
say 'main/INFO' 'Forge Mod Loader version 7.10.99.99 for Minecraft 1.7.10 loading'
say 'Client thread/INFO' 'Setting user: Steve_CT'
say 'Client thread/INFO' 'LWJGL Version: 2.9.1'
say 'Client thread/INFO' 'Attempting early MinecraftForge initialization'
say 'Client thread/INFO' 'Connecting to the demo server, 25565'
if [ $((runs % 2)) -eq 0 ]; then
  mkdir -p crash-reports
  report="crash-reports/crash-$(date +%Y-%m-%d_%H.%M.%S)-client.txt"
  {
    echo '---- Minecraft Crash Report ----'
    echo '// Demo crash: every second run ends here.'
    echo
    echo "Time: $(date)"
    echo 'Description: Unexpected error'
    echo
    echo 'java.lang.OutOfMemoryError: Java heap space'
    echo '	at net.minecraft.client.Minecraft.run(Minecraft.java:961)'
  } > "$report"
  printf '[%s] [Client thread/FATAL]: Unreported exception thrown!\njava.lang.OutOfMemoryError: Java heap space\n' \
    "$(date +%H:%M:%S)" | tee -a logs/latest.log >&2
  say 'Client thread/INFO' "#@!@# Game crashed! Crash report saved to: #@!@# $report"
  exit 255
fi
say 'Client thread/INFO' 'Playing on the demo server'
sleep 5
say 'Client thread/INFO' 'Stopping!'
exit 0
)SH";
}

}  // namespace bm::demo
