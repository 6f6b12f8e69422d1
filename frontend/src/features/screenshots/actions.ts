import type { FeatureContext } from '../../core/context';
import { loadList } from '../../core/loadList';

export function createScreenshotsActions(ctx: FeatureContext) {
  const loadLocalScreenshots = () => loadList(ctx, 'list_local_screenshots', 'localScreenshotsLoading', 'localScreenshots');
  return { loadLocalScreenshots };
}

export type ScreenshotsActions = ReturnType<typeof createScreenshotsActions>;

declare module '../../core/controller' {
  interface Controller extends ScreenshotsActions {}
}
