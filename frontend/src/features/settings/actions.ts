import { isObject, type FeatureContext } from '../../core/context';
import type { LauncherSettings } from '../../core/records';
import { mergeCommandSettings } from './answered';
import { packToast } from './packs';
import { presetToast } from './presets';
import { repairToast } from './repair';

export const SETTINGS_TEXT = {
  repairStarted: 'Проверка целостности файлов клиента...',
  settingsNotLoaded: 'Настройки лаунчера ещё не загружены — изменение не сохранено',
} as const;

export function createSettingsActions(ctx: FeatureContext) {
  const { get, set, invoke, showToast, loud, exclusive, settingsLoaded } = ctx;

  /** True when the change went to the core (before the settings load it stays local). */
  function updateSettings(patch: Partial<LauncherSettings>): boolean {
    const settings = { ...get().settings, ...patch };
    set({ settings });
    if (!settingsLoaded.current) {
      showToast(SETTINGS_TEXT.settingsNotLoaded, 'error');
      return false;
    }
    invoke('save_settings', { settings }).catch(loud);
    return true;
  }

  /** Takes a command's whole-settings answer without losing changes made while it ran. */
  function takeAnsweredSettings(startedWith: LauncherSettings, answered: LauncherSettings): void {
    const { settings, resave } = mergeCommandSettings(startedWith, get().settings, answered);
    set({ settings });
    if (resave && settingsLoaded.current) invoke('save_settings', { settings }).catch(loud);
  }

  async function loadVisualPacksState(): Promise<void> {
    try {
      const packs = await invoke('get_visual_packs_state');
      if (isObject(packs)) set({ visualPacksState: packs });
    } catch {
      // background refresh: the last known state stays
    }
  }

  function selectPreset(id: string): Promise<void> {
    return exclusive('presetBusy', async () => {
      const startedWith = get().settings;
      const answered = await invoke('apply_graphics_preset', { preset: id });
      if (isObject(answered)) takeAnsweredSettings(startedWith, answered);
      await loadVisualPacksState();
      const ramMb = isObject(answered) && typeof answered.ramMb === 'number' ? answered.ramMb : get().settings.ramMb;
      showToast(presetToast(id, ramMb), 'success');
    });
  }

  /** Applies a pack and takes its answer; a failure is the caller's to show. */
  async function applyVisualPack(kind: string, packId: string): Promise<void> {
    const startedWith = get().settings;
    const answer = await invoke('apply_visual_pack', { kind, packId });
    if (isObject(answer?.packs)) set({ visualPacksState: answer.packs });
    if (isObject(answer?.settings)) takeAnsweredSettings(startedWith, answer.settings);
  }

  function selectVisualPack(kind: string, packId: string, label: string): Promise<void> {
    if (get().gameRunning) return Promise.resolve();
    return exclusive(
      'packBusyKey',
      async () => {
        await applyVisualPack(kind, packId);
        showToast(packToast(kind, packId, label), 'success');
      },
      `${kind}:${packId}`,
    );
  }

  function runRepair(): Promise<void> {
    const s = get();
    if (s.gameRunning || s.launchStarting) return Promise.resolve();
    return exclusive('repairBusy', async () => {
      showToast(SETTINGS_TEXT.repairStarted, 'info');
      showToast(repairToast(await invoke('repair_client')), 'success');
    });
  }

  function openLatestLog(): void {
    invoke('open_latest_log').catch(loud);
  }

  return {
    updateSettings,
    selectPreset,
    applyVisualPack,
    selectVisualPack,
    loadVisualPacksState,
    runRepair,
    openLatestLog,
  };
}

export type SettingsActions = ReturnType<typeof createSettingsActions>;

declare module '../../core/controller' {
  interface Controller {
    settings: SettingsActions;
  }
}
