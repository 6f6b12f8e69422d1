import { Icon20CopyOutline, Icon20DeleteOutline } from '@vkontakte/icons';
import { Button } from '@vkontakte/vkui';
import { useController } from '../../core/controller';
import type { JsonObject } from '../../core/records';
import { formatShotDate, textOf } from './logic';

type Props = {
  item: JsonObject;
  canDelete: boolean;
  deleting: boolean;
  onDelete: () => void;
};

/** One picture of the server's gallery: opens in the browser, its link copies. */
export function GalleryCard({ item, canDelete, deleting, onDelete }: Props) {
  const ctl = useController();
  const imageUrl = textOf(item, 'imageUrl');
  const caption = textOf(item, 'caption');
  const author = textOf(item, 'authorName');
  const date = formatShotDate(item.createdAt);
  return (
    <div className="bm-card bm-shot-card">
      <button
        type="button"
        className="bm-shot-card__media bm-shot-card__media--clickable"
        title="Открыть оригинал в браузере"
        onClick={() => void ctl.screenshots.openGalleryImage(imageUrl)}
      >
        <img src={imageUrl} alt={caption || author} loading="lazy" draggable={false} />
        {date && <span className="bm-shot-card__date">{date}</span>}
      </button>
      <div className="bm-shot-card__meta-row">
        <div className="bm-shot-card__meta">
          <div className="bm-shot-card__author">{author}</div>
          {caption !== '' && <div className="bm-shot-card__caption">{caption}</div>}
        </div>
        <div className="bm-shot-card__mini-actions">
          <Button
            size="s"
            mode="secondary"
            aria-label="Скопировать ссылку"
            title="Скопировать ссылку"
            before={<Icon20CopyOutline />}
            onClick={() => void ctl.screenshots.copyGalleryLink(imageUrl)}
          />
          {canDelete && (
            <Button
              size="s"
              mode="secondary"
              appearance="negative"
              aria-label="Удалить"
              title="Удалить из галереи"
              before={<Icon20DeleteOutline />}
              loading={deleting}
              onClick={onDelete}
            />
          )}
        </div>
      </div>
    </div>
  );
}
