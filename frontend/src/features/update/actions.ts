import { isObject, type FeatureContext } from '../../core/context';

export function createUpdateActions(ctx: FeatureContext) {
  function takeUpdateProgress(payload: unknown): void {
    if (isObject(payload)) ctx.set({ updateProgress: payload });
  }
  return { takeUpdateProgress };
}

export type UpdateActions = ReturnType<typeof createUpdateActions>;

declare module '../../core/controller' {
  interface Controller extends UpdateActions {}
}
