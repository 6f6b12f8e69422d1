// Whether the viewer is drawn at full opacity. While a block around it fades
// (a card's entrance), WebKit composites that block through an offscreen
// surface and drops there the faces it had to split to sort the boxes in
// depth: the torso and arms, which the hat and cape cut through, go missing.
// The figure waits for its frame to be opaque, then appears whole at once.
import { useLayoutEffect, useState, type RefObject } from 'react';

/** True when `el` and every element around it have opacity 1. */
export function drawnOpaque(el: Element | null): boolean {
  for (let e = el; e; e = e.parentElement) {
    const opacity = parseFloat(getComputedStyle(e).opacity);
    if (opacity < 1) return false;
  }
  return true;
}

/** False until the element at `ref` is first drawn opaque (looked at each frame), then true for good. */
export function useDrawnOpaque(ref: RefObject<Element | null>): boolean {
  const [opaque, setOpaque] = useState(false);
  useLayoutEffect(() => {
    if (opaque) return;
    let frame = 0;
    const look = () => {
      if (drawnOpaque(ref.current)) setOpaque(true);
      else frame = requestAnimationFrame(look);
    };
    look();
    return () => cancelAnimationFrame(frame);
  }, [ref, opaque]);
  return opaque;
}
