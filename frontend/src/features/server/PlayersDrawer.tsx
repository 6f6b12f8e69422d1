import { useController } from '../../core/controller';
import { Collapse } from '../../shared/motion';
import { formatPlaytime, formatRelativeTime } from '../../shared/format';
import { SkinAvatar } from '../../shared/SkinAvatar';
import { showsTierTag, tierText } from '../../shared/tiers';
import { entries, printable, type Entry, type ServerStatus } from './logic';

const TOP_PLAYERS = 5;
const WARPS_SHOWN = 6;
const EVENTS_SHOWN = 4;

const skin = (e: Entry) => (typeof e.skinUrl === 'string' && e.skinUrl !== '' ? e.skinUrl : undefined);
const keyOf = (e: Entry, fallback: unknown, i: number) => `${i}:${printable(e.id ?? fallback)}`;

function Players({ status }: { status: ServerStatus }) {
  const sample = entries(status, 'playerSample');
  if (!sample) return <div className="bm-players-empty">Сейчас на сервере никого нет</div>;
  return (
    <div className="bm-players-list">
      {sample.map((p, i) => (
        <span className="bm-player-chip" key={keyOf(p, p.name, i)}>
          <SkinAvatar skinUrl={skin(p)} size="sm" />
          <span className="bm-player-chip__name">{printable(p.name)}</span>
          {showsTierTag(p.tier) && (
            <span className={`bm-player-chip__tier bm-player-chip__tier--${p.tier}`}>{tierText(p.tier)}</span>
          )}
        </span>
      ))}
    </div>
  );
}

function Leaderboard({ top }: { top: Entry[] }) {
  const ctl = useController();
  return (
    <div className="bm-leaderboard">
      <div className="bm-leaderboard__title">Топ по времени в игре</div>
      <div className="bm-leaderboard__list">
        {top.slice(0, TOP_PLAYERS).map((e, i) => (
          <div
            className="bm-leaderboard__row bm-leaderboard__row--clickable"
            key={keyOf(e, e.name, i)}
            title="Показать подробную статистику"
            role="button"
            tabIndex={0}
            onClick={() => ctl.server.showLeaderboardEntry(e)}
            onKeyDown={(k) => (k.key === 'Enter' || k.key === ' ') && ctl.server.showLeaderboardEntry(e)}
          >
            <span className={`bm-leaderboard__rank bm-leaderboard__rank--${i + 1}`}>#{i + 1}</span>
            <SkinAvatar skinUrl={skin(e)} size="sm" />
            <span className="bm-leaderboard__name">
              {printable(e.name)}
              {!!e.online && <span className="bm-leaderboard__online" title="Сейчас в игре" />}
            </span>
            <span className="bm-leaderboard__time">{formatPlaytime(e.playtimeSeconds)}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

function Warps({ warps }: { warps: Entry[] }) {
  const ctl = useController();
  return (
    <div className="bm-warps-drawer">
      <div className="bm-leaderboard__title">Публичные варпы</div>
      <div className="bm-warps-drawer__list">
        {warps.slice(0, WARPS_SHOWN).map((w, i) => {
          const name = printable(w.name);
          const description = printable(w.description);
          return (
            <div className="bm-warp-row" key={`${i}:${name}`}>
              <button type="button" className="bm-warp-row__cmd" title="Скопировать команду" onClick={() => ctl.server.copyWarpCommand(name)}>
                /warp {name}
              </button>
              <span className="bm-warp-row__meta">{description !== '' ? description : printable(w.ownerName)}</span>
              <button type="button" className="bm-warp-row__map" onClick={() => ctl.server.openWarpMap(w.mapUrl)}>
                Карта →
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function WorldEvents({ events }: { events: Entry[] }) {
  return (
    <div className="bm-events-drawer">
      <div className="bm-leaderboard__title">События мира</div>
      {events.slice(0, EVENTS_SHOWN).map((e, i) => (
        <div className="bm-event-mini" key={keyOf(e, undefined, i)}>
          <span className="bm-event-mini__text">
            <b>{printable(e.actorName)}</b> · {printable(e.title)}
          </span>
          <span className="bm-event-mini__time">{formatRelativeTime(e.ts) ?? ''}</span>
        </div>
      ))}
    </div>
  );
}

/** Who is online, the top five, the public warps and the latest world events. */
export function PlayersDrawer({ status }: { status: ServerStatus }) {
  const top = entries(status, 'leaderboard');
  const warps = entries(status, 'warps');
  const events = entries(status, 'events');
  return (
    <Collapse duration={0.22} marginTop={12}>
      <div className="bm-players-drawer">
        <Players status={status} />
        {top && <Leaderboard top={top} />}
        {warps && <Warps warps={warps} />}
        {events && <WorldEvents events={events} />}
      </div>
    </Collapse>
  );
}
