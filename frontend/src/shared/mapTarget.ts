import { DEFAULT_WEB_ADDRESS } from '../core/rootState';
import { nonEmptyText } from './values';

/** The server's web map, opened when no address of its own is given. */
export const DEFAULT_MAP_URL = `${DEFAULT_WEB_ADDRESS}/map/`;

/** The map to open: the address given, else the default one (also for an empty text). */
export function mapTarget(url: unknown): string {
  return nonEmptyText(url) ?? DEFAULT_MAP_URL;
}
