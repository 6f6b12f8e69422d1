import type { FeatureContext } from '../../core/context';
import type { AppliedTheme } from '../../core/records';
import type { RootState } from '../../core/rootState';
import { nextTheme, normalizeTheme, resolveTheme } from './logic';

export function createThemeActions(ctx: FeatureContext) {
  const { get, set, deps, invoke } = ctx;

  function appliedTheme(state: RootState = get()): AppliedTheme {
    return resolveTheme(normalizeTheme(state.settings.theme), state.systemPrefersDark);
  }

  let themeOnPage: AppliedTheme | null = null;
  function syncThemeClasses(applied: AppliedTheme = appliedTheme()): void {
    if (applied === themeOnPage) return;
    themeOnPage = applied;
    deps.applyThemeClasses(applied);
  }

  function changeTheme(theme: string): void {
    const choice = normalizeTheme(theme);
    // A view transition runs its change a frame or more later: the theme is laid
    // over the settings of that moment and saved only then, so neither a change
    // made meanwhile nor the settings arriving from the core are overwritten.
    const change = () => {
      const settings = { ...get().settings, theme: choice };
      set({ settings });
      syncThemeClasses(resolveTheme(choice, get().systemPrefersDark));
      if (ctx.settingsLoaded.current) void invoke('save_settings', { settings }).catch(() => {});
    };
    if (deps.startViewTransition && !deps.reducedMotion()) {
      deps.startViewTransition(() => deps.flushSync(change));
    } else {
      change();
    }
  }

  function cycleTheme(): void {
    changeTheme(nextTheme(get().settings.theme));
  }

  /** The theme on the page follows the state, whatever changed it, and the system's scheme. */
  function watchTheme(): () => void {
    const unsubscribe = ctx.store.subscribe(() => syncThemeClasses());
    const unwatch = deps.onPrefersDarkChange((dark) => set({ systemPrefersDark: dark }));
    syncThemeClasses();
    return () => {
      unsubscribe();
      unwatch();
    };
  }

  return { appliedTheme, syncThemeClasses, changeTheme, cycleTheme, watchTheme };
}

export type ThemeActions = ReturnType<typeof createThemeActions>;

declare module '../../core/controller' {
  interface Controller {
    theme: ThemeActions;
  }
}
