import path from 'node:path';
import { defineConfig } from 'vitest/config';

// The kit's CSS-module build: each component brings its own styles, so the
// page carries only those of the components it imports. Its class names are
// kept as the kit's single style sheet spells them (vkui<Folder>__<local>),
// which the page's own sheets refine.
const KIT = '@vkontakte/vkui/dist/cssm';
function kitClassName(local: string, file: string): string {
  const folder = path.basename(path.dirname(file.split('?')[0]));
  return file.includes(`${path.sep}${KIT.replaceAll('/', path.sep)}${path.sep}`)
    ? `vkui${folder}__${local}`
    : `${path.basename(file).split('.')[0]}__${local}`;
}

// The page is served from the app's own origin (app://localhost/), so asset
// addresses stay absolute; nothing is inlined as data, so the asset table and
// the content security policy see every file.
export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  resolve: { alias: [{ find: /^@vkontakte\/vkui$/, replacement: KIT }] },
  css: { modules: { generateScopedName: kitClassName } },
  server: { port: 3310, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      onwarn(warning, warn) {
        // The libraries' "use client" markers mean nothing in a single-page bundle.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
  },
});
