import { isObject, type FeatureContext } from '../../core/context';
import type { JsonObject } from '../../core/records';

export interface ServerHooks {
  /** Called with each status answer (null after a failed poll). */
  onServerStatus?: (status: JsonObject | null) => void;
}

export function createServerActions(ctx: FeatureContext, hooks: ServerHooks = {}) {
  async function pollServerStatus(): Promise<void> {
    let status: JsonObject | null = null;
    try {
      const answer = await ctx.invoke('get_server_status');
      status = isObject(answer) ? answer : null;
    } catch {
      status = null;
    }
    ctx.set({ serverStatus: status });
    hooks.onServerStatus?.(status);
  }

  return { pollServerStatus };
}

export type ServerActions = ReturnType<typeof createServerActions>;

declare module '../../core/controller' {
  interface Controller extends ServerActions {}
}
