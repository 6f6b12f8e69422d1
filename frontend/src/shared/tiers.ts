// The player tiers as the server names them, and their texts on tags.

export const tierLabels: Record<string, string> = {
  player: 'Игрок',
  premium: 'Premium',
  admin: 'Admin',
};

/** The tag text of a tier: its label, else the tier's own text. */
export function tierText(tier: string): string {
  return Object.prototype.hasOwnProperty.call(tierLabels, tier) ? tierLabels[tier] : tier;
}

/** Whether a player entry carries a tag: a tier that is present and not "player". */
export function showsTierTag(tier: unknown): tier is string {
  return typeof tier === 'string' && tier !== '' && tier !== 'player';
}
