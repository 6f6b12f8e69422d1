import { describe, expect, it } from 'vitest';
import {
  backInView,
  boxFaceRects,
  capeFaceRects,
  dragAngles,
  figureBoxes,
  flipLabel,
  flipTarget,
  isLegacyTexture,
  skinBoxCuts,
  START_PITCH,
  START_YAW,
} from '../../../../src/features/skins/skinGeometry';
import { createLatest, loadLatest } from '../../../../src/features/skins/latest';

const r = (x: number, y: number, w: number, h: number) => ({ x, y, w, h });

describe('face rectangles', () => {
  it('cuts the six faces of the head', () => {
    expect(boxFaceRects(0, 0, 8, 8, 8)).toEqual({
      top: r(8, 0, 8, 8),
      bottom: r(16, 0, 8, 8),
      right: r(0, 8, 8, 8),
      front: r(8, 8, 8, 8),
      left: r(16, 8, 8, 8),
      back: r(24, 8, 8, 8),
    });
  });

  it.each([
    // box, slim, legacy, face, rect, mirrored
    ['torso', false, false, 'front', r(20, 20, 8, 12), false],
    ['torso', false, false, 'back', r(32, 20, 8, 12), false],
    ['rightArm', false, false, 'back', r(52, 20, 4, 12), false],
    ['rightArm', true, false, 'back', r(51, 20, 3, 12), false], // 40 + 8 + 3
    ['rightArm', true, false, 'left', r(47, 20, 4, 12), false],
    ['leftArm', false, false, 'front', r(36, 52, 4, 12), false],
    ['leftArm', true, false, 'top', r(36, 48, 3, 4), false],
    ['leftLeg', false, false, 'front', r(20, 52, 4, 12), false],
    ['hat', false, false, 'front', r(40, 8, 8, 8), false],
    // The old layout has no left limbs: the right ones, mirrored.
    ['leftArm', false, true, 'front', r(44, 20, 4, 12), true],
    ['leftArm', true, true, 'back', r(51, 20, 3, 12), true],
    ['leftLeg', false, true, 'front', r(4, 20, 4, 12), true],
    ['leftLeg', false, true, 'right', r(0, 20, 4, 12), true], // sides are not exchanged
    ['rightLeg', false, true, 'front', r(4, 20, 4, 12), false],
    ['head', false, true, 'front', r(8, 8, 8, 8), false],
  ] as const)('%s slim=%s legacy=%s %s', (box, slim, legacy, face, rect, mirrored) => {
    const cut = skinBoxCuts(slim, legacy)[box];
    expect(cut.rects[face]).toEqual(rect);
    expect(cut.mirrored).toBe(mirrored);
  });

  it.each([
    [32, true],
    [31, true],
    [33, false],
    [64, false],
  ])('a texture %i high is legacy: %s', (height, legacy) => {
    expect(isLegacyTexture(height)).toBe(legacy);
  });
});

describe('cape faces', () => {
  it.each([
    // width, height, front, back, left, bottom
    [64, 32, r(1, 1, 10, 16), r(12, 1, 10, 16), r(11, 1, 1, 16), r(11, 0, 10, 1)],
    [22, 17, r(1, 1, 10, 16), r(12, 1, 10, 16), r(11, 1, 1, 16), r(11, 0, 10, 1)], // small: no scaling
    [128, 64, r(2, 2, 20, 32), r(24, 2, 20, 32), r(22, 2, 2, 32), r(22, 0, 20, 2)],
    [256, 32, r(4, 1, 40, 16), r(48, 1, 40, 16), r(44, 1, 4, 16), r(44, 0, 40, 1)],
  ])('%i x %i', (width, height, front, back, left, bottom) => {
    const faces = capeFaceRects(width, height);
    expect(faces.front).toEqual(front);
    expect(faces.back).toEqual(back);
    expect(faces.left).toEqual(left);
    expect(faces.bottom).toEqual(bottom);
    expect(faces.right.x).toBe(0);
    expect(faces.top.y).toBe(0);
  });
});

describe('figure', () => {
  it('places the arms by the model', () => {
    const at = (slim: boolean) => Object.fromEntries(figureBoxes(slim).map((b) => [b.name, b]));
    expect(at(true).rightArm).toMatchObject({ x: -28, w: 12 });
    expect(at(true).leftArm).toMatchObject({ x: 16, w: 12 });
    expect(at(false).rightArm).toMatchObject({ x: -32, w: 16, className: 'bm-mc-arm-r' });
    expect(at(false).hat).toMatchObject({ x: -17.6, y: -57.6, w: 35.2, className: 'bm-mc-box--overlay' });
    expect(figureBoxes(false).map((b) => b.name)).toEqual([
      'head',
      'hat',
      'torso',
      'rightArm',
      'leftArm',
      'rightLeg',
      'leftLeg',
    ]);
  });
});

describe('turning', () => {
  const start = { yaw: START_YAW, pitch: START_PITCH };
  it.each([
    // dx, dy, yaw, pitch
    [0, 100, -26, -28], // down: clamped
    [0, -100, -26, 22], // up: clamped
    [0, 20, -26, -14],
    [100, 0, 59, -7],
    [-1000, 0, -876, -7], // yaw is not wrapped
  ])('a drag of (%i, %i) gives yaw %f and pitch %f', (dx, dy, yaw, pitch) => {
    const a = dragAngles(start, dx, dy);
    expect(a.yaw).toBeCloseTo(yaw, 9);
    expect(a.pitch).toBeCloseTo(pitch, 9);
  });

  it.each([
    [-26, false],
    [95, false],
    [95.01, true],
    [100, true],
    [156, true],
    [265, false],
    [264.9, true],
    [-200, true], // 160
    [-100, true], // 260
    [-94, false], // 266
    [455, false], // 95 after a whole turn
    [456, true],
  ])('yaw %f: back in view %s', (yaw, back) => {
    expect(backInView(yaw)).toBe(back);
  });

  it.each([
    [100, 'Спереди', -26],
    [-26, 'Плащ', 156],
    [156, 'Спереди', -26],
    [-200, 'Спереди', -26],
    [265, 'Плащ', 156],
  ])('at yaw %f the flip reads %s and turns to %f', (yaw, label, target) => {
    expect(flipLabel(yaw)).toBe(label);
    expect(flipTarget(yaw)).toEqual({ yaw: target, pitch: -7 });
  });
});

describe('latest load', () => {
  it('ignores an answer that a newer request replaced', async () => {
    const latest = createLatest();
    const applied: string[] = [];
    let failed = 0;
    const resolvers: Array<(v: string) => void> = [];
    const rejecters: Array<() => void> = [];
    const load = () =>
      new Promise<string>((resolve, reject) => {
        resolvers.push(resolve);
        rejecters.push(reject);
      });
    loadLatest(latest, load, (v) => applied.push(v), () => failed++);
    loadLatest(latest, load, (v) => applied.push(v), () => failed++);
    resolvers[1]('new');
    resolvers[0]('old'); // arrives last, but was asked for first
    await Promise.resolve();
    await Promise.resolve();
    expect(applied).toEqual(['new']);
    loadLatest(latest, load, (v) => applied.push(v), () => failed++);
    loadLatest(latest, load, (v) => applied.push(v), () => failed++);
    rejecters[2]();
    rejecters[3]();
    await Promise.resolve();
    await Promise.resolve();
    expect(failed).toBe(1);
  });
});
