export interface SessionState {
  authBusy: boolean;
  accessCheckBusy: boolean;
  nicknameInput: string;
}

export const initialSessionState = (): SessionState => ({ authBusy: false, accessCheckBusy: false, nicknameInput: '' });

declare module '../../core/rootState' {
  interface RootState extends SessionState {}
}
