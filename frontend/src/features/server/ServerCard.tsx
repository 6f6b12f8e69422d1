import { AnimatePresence } from 'framer-motion';
import { useController, useRootState } from '../../core/controller';
import { DEFAULT_WEB_ADDRESS } from '../../core/rootState';
import { isOnline, numberField, serverAddress, serverTitle, type ServerStatus } from './logic';
import { OnlineChart } from './OnlineChart';
import { PlayersDrawer } from './PlayersDrawer';

export const DEFAULT_SERVER_HOST = new URL(DEFAULT_WEB_ADDRESS).host;

export const modpackTags = [
  '1.7.10',
  'IC2',
  'GraviSuite',
  'Thaumcraft 4',
  'Forbidden Magic',
  'AE2 + Stuff',
  'Botania',
  'Ender IO',
  'Extra Utilities',
] as const;

function StatusPill({ status, online }: { status: ServerStatus | null; online: boolean }) {
  const ctl = useController();
  const count = (key: string) => {
    const n = numberField(status, key);
    return n === null ? '' : String(n);
  };
  const latency = numberField(status, 'latencyMs');
  return (
    <button
      type="button"
      className={online ? 'bm-status-pill bm-status-pill--clickable' : 'bm-status-pill'}
      disabled={!online}
      title={online ? 'Показать игроков онлайн' : undefined}
      onClick={ctl.server.togglePlayersDrawer}
    >
      <span className={online ? 'bm-dot bm-dot--online' : 'bm-dot'} />
      {online ? `${count('playersOnline')}/${count('playersMax')}` : 'Офлайн'}
      {online && latency !== null && <span className="bm-status-pill__ping">{latency} мс</span>}
    </button>
  );
}

/** The first card of the dashboard: the server's live state. */
export function ServerCard() {
  const status = useRootState((s) => s.serverStatus);
  const session = useRootState((s) => s.session);
  const drawerOpen = useRootState((s) => s.playersDrawerOpen);
  const online = isOnline(status);
  return (
    <div className="bm-card bm-hero">
      <div className="bm-server-row">
        <div className="bm-server-meta">
          <div className="bm-server-title">{serverTitle(status, session)}</div>
          <div className="bm-server-addr">{serverAddress(session, DEFAULT_SERVER_HOST)}</div>
        </div>
        <StatusPill status={status} online={online} />
      </div>
      <AnimatePresence initial={false}>
        {online && drawerOpen && status && <PlayersDrawer key="drawer" status={status} />}
      </AnimatePresence>
      {online && status && <OnlineChart history24h={status.history24h} currentTps={status.tps} currentOnline={status.playersOnline} />}
      <div className="bm-tags">
        {modpackTags.map((tag) => (
          <span className="bm-tag" key={tag}>
            {tag}
          </span>
        ))}
      </div>
    </div>
  );
}
