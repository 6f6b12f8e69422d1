// Installed before the page's scripts: stands in for the React developer tools
// hook and counts the components that each commit drew again.
() => {
  const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]); // function, class, forward-ref, memo, simple memo
  const PERFORMED_WORK = 1;
  const counter = { commits: 0, renders: 0 };
  const addMounted = (fiber) => {
    for (let f = fiber; f; f = f.sibling) {
      if (COMPONENT_TAGS.has(f.tag)) counter.renders++;
      if (f.child) addMounted(f.child);
    }
  };
  const walk = (parent) => {
    for (let f = parent.child; f; f = f.sibling) {
      const prev = f.alternate;
      if (!prev) {
        if (COMPONENT_TAGS.has(f.tag)) counter.renders++;
        if (f.child) addMounted(f.child);
        continue;
      }
      if (COMPONENT_TAGS.has(f.tag) && (f.flags & PERFORMED_WORK) !== 0) counter.renders++;
      // An untouched subtree keeps its old children: nothing below was drawn.
      if (f.child !== prev.child) walk(f);
    }
  };
  window.__renders = counter;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(internals) {
      const id = this.renderers.size + 1;
      this.renderers.set(id, internals);
      return id;
    },
    onCommitFiberRoot(_id, root) {
      counter.commits++;
      walk(root.current);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
  };
}
