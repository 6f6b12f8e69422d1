import { Icon20CopyOutline, Icon20RefreshOutline } from '@vkontakte/icons';
import { Button, IconButton, Input, Spinner } from '@vkontakte/vkui';
import logoUrl from '../../assets/logo.png';
import { useController, useRootState } from '../../core/controller';

export function BootStage() {
  return (
    <div className="bm-center-stage">
      <Spinner size="l" />
    </div>
  );
}

export function LoginStage() {
  const { signIn } = useController().session;
  const authBusy = useRootState((s) => s.authBusy);
  return (
    <div className="bm-center-stage bm-stage-anim">
      <div className="bm-card bm-hero bm-auth-card">
        <img className="bm-auth-logo" src={logoUrl} alt="Brindlemoor" width={60} height={60} draggable={false} />
        <div className="bm-auth-title">Вход в аккаунт</div>
        <div className="bm-auth-desc">
          Приватный сервер Clockthorne 1.7.10 для приглашённых учётных записей. Лаунчер сам загрузит Java 8 и сборку
          модов.
        </div>
        <Button size="l" stretched className="bm-primary-btn" loading={authBusy} onClick={signIn}>
          Войти через Brindlemoor VPN
        </Button>
      </div>
    </div>
  );
}

export function DeniedStage() {
  const ctl = useController();
  const userId = useRootState((s) => s.session?.userId);
  const busy = useRootState((s) => s.accessCheckBusy);
  return (
    <div className="bm-center-stage bm-stage-anim">
      <div className="bm-card bm-auth-card">
        <div className="bm-auth-title">Доступ ещё не открыт</div>
        <div className="bm-auth-desc bm-auth-desc--tight">
          Учётная запись подтверждена, но ещё не добавлена в список игроков сервера. Передайте свой ID администратору:
        </div>
        <div className="bm-account-row">
          <span className="bm-account-row__id">ID: {userId === undefined || userId === null ? '—' : userId}</span>
          <IconButton className="bm-account-row__copy" label="Скопировать ID" title="Скопировать ID" onClick={ctl.session.copyUserId}>
            <Icon20CopyOutline />
          </IconButton>
        </div>
        <div className="bm-auth-actions">
          <Button
            size="l"
            stretched
            className="bm-primary-btn"
            before={<Icon20RefreshOutline />}
            loading={busy}
            disabled={busy}
            onClick={ctl.session.recheckAccess}
          >
            Проверить доступ
          </Button>
          <Button size="l" stretched mode="secondary" disabled={busy} onClick={ctl.session.logOut}>
            Выйти
          </Button>
        </div>
      </div>
    </div>
  );
}

export function NicknameStage() {
  const ctl = useController();
  const userId = useRootState((s) => s.session?.userId);
  const nicknameInput = useRootState((s) => s.nicknameInput);
  const authBusy = useRootState((s) => s.authBusy);
  return (
    <div className="bm-center-stage bm-stage-anim">
      <form className="bm-card bm-auth-card" onSubmit={(e) => void ctl.session.submitNickname(e)} noValidate>
        <div className="bm-auth-title">Выберите игровой никнейм</div>
        <div className="bm-auth-desc bm-auth-desc--tight">
          Ник закрепляется за вашей учётной записью Brindlemoor (ID {String(userId ?? '—')}). Используйте
          3–16 символов: латиница, цифры и подчёркивание.
        </div>
        <Input
          className="bm-nick-input"
          placeholder="Например, Steve_CT"
          maxLength={16}
          value={nicknameInput}
          onChange={(e) => ctl.session.setNicknameInput(e.currentTarget.value)}
          autoComplete="off"
          spellCheck={false}
          aria-label="Игровой никнейм"
        />
        <Button type="submit" size="l" stretched className="bm-primary-btn bm-nick-submit" loading={authBusy}>
          Сохранить и продолжить
        </Button>
      </form>
    </div>
  );
}
