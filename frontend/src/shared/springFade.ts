// A fade-in that follows a spring until the spring first reaches full
// opacity and then holds it. The spring's own tail would dip below 1 again
// (by less than a percent for the entrances' spring), which looks the same
// but keeps the engine compositing the faded block through an offscreen
// surface, and WebKit drops the split faces of a 3D figure drawn there.

/** The natural frequency, damping ratio and damped frequency of a spring. */
function springShape(stiffness: number, damping: number, mass: number) {
  const omega = Math.sqrt(stiffness / mass);
  const zeta = damping / (2 * Math.sqrt(stiffness * mass));
  return { omega, zeta, omegaD: omega * Math.sqrt(1 - zeta * zeta) };
}

/** The position (0 at the start, 1 at the target) of an underdamped spring from rest, `t` seconds in. */
export function springPosition(t: number, stiffness: number, damping: number, mass = 1): number {
  const { omega, zeta, omegaD } = springShape(stiffness, damping, mass);
  const decay = Math.exp(-zeta * omega * t);
  return 1 - decay * (Math.cos(omegaD * t) + ((zeta * omega) / omegaD) * Math.sin(omegaD * t));
}

export type SpringFade = { duration: number; ease: (progress: number) => number };

/**
 * The fade of an underdamped spring (damping below 2·√(stiffness·mass)):
 * `duration` (s) is the moment the spring first reaches its target, and
 * `ease` maps progress through that time to the spring's position.
 */
export function springFade(stiffness: number, damping: number, mass = 1): SpringFade {
  const { omega, zeta, omegaD } = springShape(stiffness, damping, mass);
  if (!(zeta < 1)) throw new RangeError('the spring must overshoot to reach its target');
  // Where cos(ωd·t) + (ζω/ωd)·sin(ωd·t) first comes to 0.
  const duration = (Math.PI - Math.atan(omegaD / (zeta * omega))) / omegaD;
  const ease = (progress: number) => {
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    return Math.min(1, springPosition(progress * duration, stiffness, damping, mass));
  };
  return { duration, ease };
}
