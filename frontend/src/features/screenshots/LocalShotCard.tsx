import { Icon20CopyOutline, Icon20ShareOutline } from '@vkontakte/icons';
import { Button, Input, Spinner } from '@vkontakte/vkui';
import { useEffect, useRef, useState } from 'react';
import { useController } from '../../core/controller';
import type { LocalScreenshot } from '../../core/records';
import { PressWrapper } from '../../shared/motion';
import { CAPTION_MAX, formatShotDate } from './logic';

type Mode = 'link' | 'gallery' | null;

/** One of the player's own screenshots: its picture, a caption and the two uploads. */
export function LocalShotCard({ item }: { item: LocalScreenshot }) {
  const ctl = useController();
  const [picture, setPicture] = useState<string | null>(null);
  const [caption, setCaption] = useState('');
  const [mode, setMode] = useState<Mode>(null);
  // Two presses within one frame still start one upload.
  const uploading = useRef(false);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  useEffect(() => {
    let alive = true;
    void ctl.screenshots.readLocalScreenshot(item.filename).then((url) => {
      if (alive && url !== null) setPicture(url);
    });
    return () => {
      alive = false;
    };
  }, [ctl, item.filename]);

  async function upload(publish: boolean): Promise<void> {
    if (picture === null || uploading.current) return;
    uploading.current = true;
    setMode(publish ? 'gallery' : 'link');
    try {
      const done = await ctl.screenshots.uploadScreenshot(picture, caption, publish);
      if (done && publish && mounted.current) setCaption('');
    } finally {
      uploading.current = false;
      if (mounted.current) setMode(null);
    }
  }

  const date = formatShotDate(item.modifiedAtMs);
  const disabled = picture === null || mode !== null;
  return (
    <div className="bm-card bm-shot-card">
      <div className="bm-shot-card__media">
        {picture !== null ? (
          <img src={picture} alt={item.filename} draggable={false} />
        ) : (
          <div className="bm-shot-card__placeholder">
            <Spinner size="s" />
          </div>
        )}
        {date && <span className="bm-shot-card__date">{date}</span>}
      </div>
      <div className="bm-shot-card__body">
        <Input
          placeholder="Подпись для галереи (необязательно)"
          maxLength={CAPTION_MAX}
          value={caption}
          onChange={(e) => setCaption(e.target.value.slice(0, CAPTION_MAX))}
        />
        <div className="bm-shot-card__actions">
          <PressWrapper>
            <Button
              size="m"
              mode="secondary"
              stretched
              before={<Icon20CopyOutline />}
              loading={mode === 'link'}
              disabled={disabled}
              onClick={() => void upload(false)}
            >
              Ссылка
            </Button>
          </PressWrapper>
          <PressWrapper>
            <Button
              size="m"
              mode="primary"
              stretched
              className="bm-primary-btn"
              before={<Icon20ShareOutline />}
              loading={mode === 'gallery'}
              disabled={disabled}
              onClick={() => void upload(true)}
            >
              В галерею
            </Button>
          </PressWrapper>
        </div>
      </div>
    </div>
  );
}
