import type { CommandAnswer, CommandName } from './commands';
import type { FeatureContext } from './context';
import type { RootState } from './rootState';

/** The commands that answer a list (none of them takes arguments). */
type ListCommand = { [C in CommandName]: CommandAnswer<C> extends unknown[] ? C : never }[CommandName];
type FlagKey = { [F in keyof RootState]: RootState[F] extends boolean ? F : never }[keyof RootState];
type ListKey<C extends ListCommand> = { [K in keyof RootState]: CommandAnswer<C> extends RootState[K] ? K : never }[keyof RootState];

/**
 * A background list load: the loading flag is set meanwhile, an answer of the
 * list shape replaces the list, a failure leaves it as it was.
 */
export async function loadList<C extends ListCommand>(ctx: FeatureContext, cmd: C, flag: FlagKey, key: ListKey<C>): Promise<void> {
  ctx.set({ [flag]: true } as Partial<RootState>);
  try {
    const list: unknown = await (ctx.invoke as (cmd: ListCommand) => Promise<unknown>)(cmd);
    if (Array.isArray(list)) ctx.set({ [key]: list } as Partial<RootState>);
  } catch {
    // silent
  } finally {
    ctx.set({ [flag]: false } as Partial<RootState>);
  }
}
