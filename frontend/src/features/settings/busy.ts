// Which of the panel's game-file controls are usable while something runs.

export interface PanelBusy {
  presetBusy: boolean;
  packBusyKey: string | null;
  repairBusy: boolean;
  gameRunning: boolean;
  launchStarting: boolean;
}

/** Which of the panel's game-file controls are disabled; presets stay usable while the game runs. */
export function disabledControls(s: PanelBusy): { presets: boolean; packs: boolean; repair: boolean } {
  return {
    presets: s.presetBusy,
    packs: s.packBusyKey !== null || s.gameRunning,
    repair: s.gameRunning || s.launchStarting,
  };
}
