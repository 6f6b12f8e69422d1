import { describe, expect, it } from 'vitest';
import { springFade, springPosition } from '../../../src/shared/springFade';

describe('the entrance fade', () => {
  const { duration, ease } = springFade(260, 20);

  it('lasts until the spring first reaches full opacity', () => {
    expect(duration).toBeCloseTo(0.177, 3);
    expect(springPosition(duration, 260, 20)).toBeCloseTo(1, 9);
    expect(springPosition(duration - 0.005, 260, 20)).toBeLessThan(1);
    expect(springPosition(duration + 0.005, 260, 20)).toBeGreaterThan(1); // the spring itself goes on past it
  });

  it('follows the spring on the way up, rising all the time, and ends at 1 without going past it', () => {
    let last = 0;
    for (let i = 1; i <= 100; ++i) {
      const p = i / 100;
      const value = ease(p);
      expect(value).toBeCloseTo(Math.min(1, springPosition(p * duration, 260, 20)), 12);
      expect(value).toBeGreaterThanOrEqual(last);
      expect(value).toBeLessThanOrEqual(1);
      last = value;
    }
    expect([ease(0), ease(1)]).toEqual([0, 1]);
  });

  it.each([
    [260, 33], // just past critical damping (32.2): it only creeps towards 1
    [260, 40],
  ])('needs a spring that overshoots (stiffness %d, damping %d)', (stiffness, damping) => {
    expect(() => springFade(stiffness, damping)).toThrow(RangeError);
  });
});
