import { Icon20RefreshOutline } from '@vkontakte/icons';
import { Button, Separator, Spinner } from '@vkontakte/vkui';
import { Fragment, useMemo } from 'react';
import { shallowEqual, useController, useRootState } from '../../core/controller';
import { EntranceWrapper, PressWrapper } from '../../shared/motion';
import { ModCell } from './ModCell';
import { conflictNames, modGroups, modNames } from './logic';

/** The optional-mods panel's body: loading, the empty card with its retry, or the groups. */
export function ModsPanel() {
  const { loadOptionalMods } = useController().mods;
  const { catalogue, loading } = useRootState((s) => ({ catalogue: s.modCatalogue, loading: s.modCatalogueLoading }), shallowEqual);
  const groups = useMemo(() => modGroups(catalogue), [catalogue]);
  const names = useMemo(() => modNames(catalogue), [catalogue]);

  if (catalogue.length === 0 && loading) {
    return (
      <div className="bm-center-stage">
        <Spinner size="l" />
      </div>
    );
  }
  if (catalogue.length === 0) {
    return (
      <div className="bm-card bm-auth-hero">
        <div className="bm-auth-hero__title">Список модов не загружен</div>
        <div className="bm-auth-hero__desc">Не удалось получить каталог опциональных модов с сервера.</div>
        <PressWrapper className="bm-spring-wrap--inline">
          <Button size="m" mode="secondary" before={<Icon20RefreshOutline />} onClick={() => void loadOptionalMods()}>
            Повторить
          </Button>
        </PressWrapper>
      </div>
    );
  }
  return (
    <>
      {groups.map((group, index) => (
        <EntranceWrapper key={group.category} className="bm-mods-category" y={14} delay={0.04 * index}>
          <div className="bm-mods-category__title">{group.category}</div>
          <div className="bm-card bm-card--cells">
            {group.mods.map((mod, i) => (
              <Fragment key={`${mod.id}:${i}`}>
                {i > 0 && <Separator />}
                <ModCell mod={mod} conflicts={conflictNames(mod, names)} />
              </Fragment>
            ))}
          </div>
        </EntranceWrapper>
      ))}
    </>
  );
}
