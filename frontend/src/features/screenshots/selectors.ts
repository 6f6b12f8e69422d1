import type { RootState } from '../../core/rootState';

export const selectLocalScreenshotCount = (s: RootState) => s.localScreenshots.length;
