import type { JsonObject, LocalScreenshot } from '../../core/records';

export interface ScreenshotsState {
  localScreenshots: LocalScreenshot[];
  localScreenshotsLoading: boolean;
  galleryItems: JsonObject[];
  galleryLoading: boolean;
}

export const initialScreenshotsState = (): ScreenshotsState => ({
  localScreenshots: [],
  localScreenshotsLoading: false,
  galleryItems: [],
  galleryLoading: false,
});

declare module '../../core/rootState' {
  interface RootState extends ScreenshotsState {}
}
