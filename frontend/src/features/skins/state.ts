export interface SkinsState {
  skinBusy: boolean;
  skinImportNick: string;
  skinImporting: boolean;
}

export const initialSkinsState = (): SkinsState => ({ skinBusy: false, skinImportNick: '', skinImporting: false });

declare module '../../core/rootState' {
  interface RootState extends SkinsState {}
}
