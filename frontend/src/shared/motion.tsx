import { m, type HTMLMotionProps, type TargetAndTransition, type Transition } from 'framer-motion';
import type { CSSProperties, ReactNode, SyntheticEvent } from 'react';
import { springFade } from './springFade';

/** The easing of the page's openings and closings: quick at first, settling softly. */
export const EASE = [0.22, 1, 0.36, 1] as const;

type EntranceProps = Omit<HTMLMotionProps<'div'>, 'initial' | 'animate' | 'transition'> & {
  children?: ReactNode;
  className?: string;
  delay?: number;
  y?: number;
  initial?: TargetAndTransition;
  animate?: TargetAndTransition;
  transition?: Transition;
};

const ENTRANCE_STIFFNESS = 260;
const ENTRANCE_DAMPING = 20;
// The fade holds full opacity once the spring first reaches it (see springFade.ts).
const ENTRANCE_FADE = springFade(ENTRANCE_STIFFNESS, ENTRANCE_DAMPING);

/** The entrance's spring after `delay` seconds. */
export function entranceTransition(delay: number): Transition {
  const wait = delay > 0 ? delay : 0;
  return {
    type: 'spring',
    stiffness: ENTRANCE_STIFFNESS,
    damping: ENTRANCE_DAMPING,
    delay: wait,
    opacity: { duration: ENTRANCE_FADE.duration, ease: ENTRANCE_FADE.ease, delay: wait },
  };
}

/** Content that rises into place and fades in when it appears. */
export function EntranceWrapper({ children, className, delay = 0, y = 18, initial, animate, transition, ...rest }: EntranceProps) {
  return (
    <m.div
      className={className}
      initial={initial ?? { opacity: 0, y }}
      animate={animate ?? { opacity: 1, y: 0 }}
      transition={transition ?? entranceTransition(delay)}
      {...rest}
    >
      {children}
    </m.div>
  );
}

type PressProps = { children?: ReactNode; className?: string; scale?: number; style?: CSSProperties };

/** A block that shrinks while pressed and springs back. */
export function PressWrapper({ children, className, scale = 0.96, style }: PressProps) {
  return (
    <m.div
      className={className ? `bm-spring-wrap ${className}` : 'bm-spring-wrap'}
      initial={false}
      whileTap={{ scale }}
      transition={{ type: 'spring', stiffness: 300, damping: 20 }}
      style={style}
    >
      {children}
    </m.div>
  );
}

const stop = (e: SyntheticEvent) => e.stopPropagation();

/**
 * Keeps animation-end and transition-end events of a panel's content away
 * from the view container, which reads them to finish its panel change.
 */
export function EventBarrier({ children }: { children?: ReactNode }) {
  return (
    <div className="bm-event-barrier" onAnimationEnd={stop} onTransitionEnd={stop}>
      {children}
    </div>
  );
}

/** Opening and closing of a block from height 0 (progress block, crash card, update card). */
export function Collapse({
  children,
  duration,
  marginTop = 10,
  className,
}: {
  children?: ReactNode;
  duration: number;
  marginTop?: number;
  className?: string;
}) {
  return (
    <m.div
      className={className ? `bm-collapse ${className}` : 'bm-collapse'}
      initial={{ height: 0, opacity: 0, marginTop: 0 }}
      animate={{ height: 'auto', opacity: 1, marginTop }}
      exit={{ height: 0, opacity: 0, marginTop: 0 }}
      transition={{ duration, ease: EASE }}
    >
      {children}
    </m.div>
  );
}
