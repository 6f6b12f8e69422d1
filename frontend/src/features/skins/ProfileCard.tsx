// The signed-in player's card: who they are, how long they played, their
// figure, and the skin actions.
import { Icon24DeleteOutline } from '@vkontakte/icons';
import { Button, IconButton, Input } from '@vkontakte/vkui';
import { useRef } from 'react';
import { useController, useRootState } from '../../core/controller';
import type { McSessionResponse } from '../../core/records';
import { formatPlaytime, formatRelativeTime } from '../../shared/format';
import { PressWrapper } from '../../shared/motion';
import { SkinAvatar } from '../../shared/SkinAvatar';
import { tierLabels } from '../../shared/tiers';
import { nonEmptyText } from '../../shared/values';
import { SkinViewer3D } from './SkinViewer3D';
import {
  IMPORT_NICK_MAX,
  currentSkinModel,
  profileSubline,
  showsStatsLine,
  statCells,
  tierOf,
  type ProfileSession,
  type SkinModel,
} from './logic';

function ProfileRow({ session }: { session: ProfileSession }) {
  const tier = tierOf(session);
  return (
    <div className="bm-profile-row">
      <div className="bm-profile-left">
        <SkinAvatar skinUrl={nonEmptyText(session.skinUrl)} size="md" />
        <div className="bm-profile-meta">
          <div className="bm-profile-nick">{session.nickname}</div>
          <div className="bm-profile-sub">{profileSubline(session)}</div>
        </div>
      </div>
      <span className={`bm-tier-badge bm-tier-badge--${tier}`}>{tierLabels[tier] ?? 'Игрок'}</span>
    </div>
  );
}

function StatsLine({ session }: { session: ProfileSession }) {
  if (!showsStatsLine(session)) return null;
  const lastSeen = formatRelativeTime(session.lastSeenAt);
  return (
    <div className="bm-profile-stats">
      <span className="bm-profile-stats__item">
        В игре: <b>{formatPlaytime(session.playtimeSeconds)}</b>
      </span>
      {lastSeen && (
        <>
          <span className="bm-profile-stats__dot" aria-hidden="true">
            ·
          </span>
          <span className="bm-profile-stats__item">Последний заход: {lastSeen}</span>
        </>
      )}
    </div>
  );
}

function StatsGrid({ stats }: { stats: unknown }) {
  const cells = statCells(stats);
  if (!cells) return null;
  return (
    <div className="bm-stats-grid">
      {cells.map((c) => (
        <div key={c.label} className="bm-stat-chip">
          <span className="bm-stat-chip__val">{c.value}</span>
          <span className="bm-stat-chip__lbl">{c.label}</span>
        </div>
      ))}
    </div>
  );
}

function ImportForm() {
  const ctl = useController();
  const nick = useRootState((s) => s.skinImportNick);
  const importing = useRootState((s) => s.skinImporting);
  const busy = useRootState((s) => s.skinBusy);
  return (
    <form className="bm-skin-import-row" onSubmit={(e) => void ctl.skins.importSkinByNick(e)} noValidate>
      <Input
        className="bm-skin-import-row__input"
        placeholder="Ник в Minecraft (Mojang)"
        maxLength={IMPORT_NICK_MAX}
        value={nick}
        onChange={(e) => ctl.skins.setSkinImportNick(e.currentTarget.value)}
      />
      <Button
        type="submit"
        size="l"
        mode="secondary"
        className="bm-input-row__btn"
        loading={importing}
        disabled={busy || nick.trim() === ''}
      >
        По нику
      </Button>
    </form>
  );
}

const MODELS: { model: SkinModel; label: string }[] = [
  { model: 'default', label: 'Classic' },
  { model: 'slim', label: 'Slim' },
];

function SkinBar({ model, hasCape }: { model: SkinModel; hasCape: boolean }) {
  const ctl = useController();
  return (
    <div className="bm-skin-bar">
      <div className="bm-skin-bar__info">
        <div className="bm-skin-bar__label">Модель скина</div>
        {hasCape && <div className="bm-skin-bar__cape">Плащ Brindlemoor активен</div>}
      </div>
      <div
        className={model === 'slim' ? 'bm-skin-segment bm-skin-segment--slim' : 'bm-skin-segment'}
        role="radiogroup"
        aria-label="Модель скина"
      >
        <span className="bm-skin-segment__thumb" aria-hidden="true" />
        {MODELS.map((m) => (
          <button
            key={m.model}
            type="button"
            role="radio"
            aria-checked={m.model === model}
            className={m.model === model ? 'bm-skin-segment__btn bm-skin-segment__btn--active' : 'bm-skin-segment__btn'}
            onClick={() => void ctl.skins.setSkinModel(m.model)}
          >
            {m.label}
          </button>
        ))}
      </div>
    </div>
  );
}

function SkinActions({ hasSkin }: { hasSkin: boolean }) {
  const ctl = useController();
  const busy = useRootState((s) => s.skinBusy);
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <div className="bm-profile-actions">
      <input
        ref={fileInput}
        type="file"
        accept="image/png"
        hidden
        onChange={(e) => {
          const input = e.currentTarget;
          // Emptied afterwards, so the same file can be chosen again.
          void ctl.skins.uploadSkinFile(input.files?.[0]).finally(() => {
            input.value = '';
          });
        }}
      />
      <PressWrapper className="bm-profile-actions__grow">
        <Button size="m" mode="secondary" stretched loading={busy} onClick={() => fileInput.current?.click()}>
          {hasSkin ? 'Скин (PNG)' : 'Загрузить PNG'}
        </Button>
      </PressWrapper>
      {hasSkin && (
        <PressWrapper>
          <IconButton
            className="bm-profile-actions__icon-btn"
            label="Сбросить скин"
            title="Сбросить скин"
            disabled={busy}
            onClick={() => void ctl.skins.resetSkin()}
          >
            <Icon24DeleteOutline />
          </IconButton>
        </PressWrapper>
      )}
      <PressWrapper>
        <Button size="m" mode="secondary" onClick={() => void ctl.skins.openGameDir()}>
          Папка игры
        </Button>
      </PressWrapper>
    </div>
  );
}

export function ProfileCard() {
  const session = useRootState((s) => s.session) as (McSessionResponse & ProfileSession) | null;
  if (!session) return null;
  const model = currentSkinModel(session);
  const skinUrl = nonEmptyText(session.skinUrl);
  const capeUrl = nonEmptyText(session.capeUrl);
  return (
    <div className="bm-card bm-profile-card">
      <ProfileRow session={session} />
      <StatsLine session={session} />
      {session.stats !== undefined && session.stats !== null && <StatsGrid stats={session.stats} />}
      <SkinViewer3D skinUrl={skinUrl} capeUrl={capeUrl} skinModel={model} />
      <ImportForm />
      <SkinBar model={model} hasCape={capeUrl !== null} />
      <SkinActions hasSkin={skinUrl !== null} />
    </div>
  );
}
