import type { JsonObject } from '../../core/records';

export interface ServerState {
  /** The last answer of `get_server_status`; null before it and after a failed poll. */
  serverStatus: JsonObject | null;
  playersDrawerOpen: boolean;
}

export const initialServerState = (): ServerState => ({ serverStatus: null, playersDrawerOpen: false });

declare module '../../core/rootState' {
  interface RootState extends ServerState {}
}
