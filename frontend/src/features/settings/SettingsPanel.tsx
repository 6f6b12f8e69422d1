import { Icon20DoorArrowRightOutline } from '@vkontakte/icons';
import { Button } from '@vkontakte/vkui';
import type { ComponentType } from 'react';
import { useController, useRootState } from '../../core/controller';
import { ConsoleCard } from './ConsoleCard';
import { DiagnosticsCard } from './DiagnosticsCard';
import { FormCard } from './FormCard';
import { TogglesCard } from './TogglesCard';

function SignOutButton() {
  const ctl = useController();
  const signedIn = useRootState((s) => s.session !== null);
  if (!signedIn) return null;
  return (
    <Button size="l" mode="secondary" appearance="negative" stretched before={<Icon20DoorArrowRightOutline />} onClick={() => void ctl.session.logOut()}>
      Выйти из учётной записи
    </Button>
  );
}

/** The settings panel's column; the cards of other features are handed in by the composition. */
export function SettingsPanel({ BackupCard, VersionCard }: { BackupCard: ComponentType; VersionCard: ComponentType }) {
  return (
    <>
      <FormCard />
      <TogglesCard />
      <VersionCard />
      <BackupCard />
      <DiagnosticsCard />
      <ConsoleCard />
      <SignOutButton />
    </>
  );
}
