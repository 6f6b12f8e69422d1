import { Icon20FolderOutline, Icon28GlobeOutline, Icon28PictureOutline } from '@vkontakte/icons';
import { Button, Spinner } from '@vkontakte/vkui';
import { useRef, useState } from 'react';
import { useController, useRootState } from '../../core/controller';
import type { JsonObject } from '../../core/records';
import { EntranceWrapper, PressWrapper } from '../../shared/motion';
import { GalleryCard } from './GalleryCard';
import { LocalShotCard } from './LocalShotCard';
import { LOCAL_CARD_LIMIT, mayDeleteGalleryItem } from './logic';

type Tab = 'local' | 'gallery';

const entrance = (i: number) => ({ y: 12, delay: 0.03 * Math.min(i, 5) });

/** The header's "Папка" button. */
export function ScreenshotsFolderButton() {
  const { openScreenshotsDir } = useController().screenshots;
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <Button size="s" mode="secondary" before={<Icon20FolderOutline />} onClick={() => void openScreenshotsDir()}>
        Папка
      </Button>
    </PressWrapper>
  );
}

function TabButton({ active, label, count, onClick }: { active: boolean; label: string; count: number; onClick: () => void }) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      className={active ? 'bm-theme-segment__btn bm-theme-segment__btn--active' : 'bm-theme-segment__btn'}
      onClick={onClick}
    >
      {label}
      {count > 0 && <span className="bm-count-pill">{count}</span>}
    </button>
  );
}

function LocalTab() {
  const ctl = useController();
  const shots = useRootState((s) => s.localScreenshots);
  const loading = useRootState((s) => s.localScreenshotsLoading);
  if (loading && shots.length === 0) {
    return (
      <div className="bm-center-stage">
        <Spinner size="l" />
      </div>
    );
  }
  if (shots.length === 0) {
    return (
      <div className="bm-card bm-shots-empty">
        <span className="bm-nav-card__icon">
          <Icon28PictureOutline />
        </span>
        <div className="bm-section-title">Скриншотов пока нет</div>
        <div className="bm-brand__sub">
          Нажмите <b>F2</b> в Minecraft — новые снимки появятся здесь автоматически, их можно отправить ссылкой или в
          «Галерею баз» на сайте
        </div>
        <Button size="m" mode="secondary" before={<Icon20FolderOutline />} onClick={() => void ctl.screenshots.openScreenshotsDir()}>
          Открыть папку скриншотов
        </Button>
      </div>
    );
  }
  return (
    <div className="bm-shots-list">
      {shots.slice(0, LOCAL_CARD_LIMIT).map((item, i) => (
        <EntranceWrapper key={item.filename} {...entrance(i)}>
          <LocalShotCard item={item} />
        </EntranceWrapper>
      ))}
    </div>
  );
}

function GalleryTab() {
  const ctl = useController();
  const items = useRootState((s) => s.galleryItems);
  const loading = useRootState((s) => s.galleryLoading);
  const session = useRootState((s) => s.session);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  // One delete at a time for the whole tab, also within one frame.
  const deleting = useRef(false);

  async function remove(item: JsonObject): Promise<void> {
    if (deleting.current) return;
    deleting.current = true;
    const id = String(item.id ?? '');
    setDeletingId(id);
    try {
      await ctl.screenshots.deleteGalleryScreenshot(id);
    } finally {
      deleting.current = false;
      setDeletingId(null);
    }
  }

  if (loading && items.length === 0) {
    return (
      <div className="bm-center-stage">
        <Spinner size="l" />
      </div>
    );
  }
  if (items.length === 0) {
    return (
      <div className="bm-card bm-shots-empty">
        <span className="bm-nav-card__icon">
          <Icon28GlobeOutline />
        </span>
        <div className="bm-section-title">Галерея сервера пока пуста</div>
        <div className="bm-brand__sub">Станьте первым: переключитесь на вкладку «Мои (F2)» и опубликуйте скриншот своей базы</div>
      </div>
    );
  }
  return (
    <div className="bm-shots-list">
      {items.map((item, i) => {
        const id = item.id === undefined || item.id === null ? null : String(item.id);
        return (
          <EntranceWrapper key={id ?? `#${i}`} {...entrance(i)}>
            <GalleryCard
              item={item}
              canDelete={mayDeleteGalleryItem(session, item)}
              deleting={id !== null && deletingId === id}
              onDelete={() => void remove(item)}
            />
          </EntranceWrapper>
        );
      })}
    </div>
  );
}

/** The screenshots panel's body: the player's own pictures and the server's gallery. */
export function ScreenshotsView() {
  const [tab, setTab] = useState<Tab>('local');
  const localCount = useRootState((s) => s.localScreenshots.length);
  const galleryCount = useRootState((s) => s.galleryItems.length);
  return (
    <div className="bm-shots-wrap">
      <div className="bm-shots-segment" role="tablist" aria-label="Разделы скриншотов">
        <TabButton active={tab === 'local'} label="Мои (F2)" count={localCount} onClick={() => setTab('local')} />
        <TabButton active={tab === 'gallery'} label="Галерея баз" count={galleryCount} onClick={() => setTab('gallery')} />
      </div>
      {tab === 'local' ? <LocalTab /> : <GalleryTab />}
    </div>
  );
}
